// simcardadmin: the administration command of the simulated card, its
// counterpart of the card maker's administration tool.
#include <iostream>
#include <string>
#include <vector>

#include "AdminCommand.h"

int main(int argc, char *argv[]) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return AdminCommand(std::move(arguments), std::cout, std::cerr).run();
}

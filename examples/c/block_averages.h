/*
 * block_averages.h - the part of block_averages.c that its test calls: an
 * acquisition taken by polling and cut into blocks, each printed with its
 * average. See block_averages.c and test_block_averages.c.
 */
#ifndef BLOCK_AVERAGES_H
#define BLOCK_AVERAGES_H

#include <morvik_vez01.h>
#include <stdio.h>

typedef struct BlockAverager {
  int32_t handle;
  uint32_t blockLength; /* samples per block */
  uint32_t filled;      /* samples of the block being filled */
  double sum;           /* their sum */
  unsigned long blocks; /* complete blocks printed */
  double lastAverage;   /* the average of the last complete block */
} BlockAverager;

/* Acquires one channel of the open multifunction device h at `rate`
   samples per second, in blocks of blockLength samples. */
int32_t blockAveragerStart(BlockAverager *averager, int32_t h, int32_t channel,
                           double rate, uint32_t blockLength);
/* Takes every waiting sample and prints each block it completes to `out`
   ("block 3: average 2047.5"). On a failure it prints what failed
   ("acquisition failed with code 14: caption: text") and returns the code. */
int32_t blockAveragerPoll(BlockAverager *averager, FILE *out);
int32_t blockAveragerStop(BlockAverager *averager);

#endif

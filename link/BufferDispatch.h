// The receive dispatch and the channel store. One pass takes every sentence
// that ring 0 completed since the last pass and routes it by its tag
// through the dispatch table; the modules that own the sentence families
// register their rows at start-up (the dispatch calls no module above it).
// A channel indicator ("PQVRICI,d") sets the input channel of the data
// sentences that follow; whatever no row takes is NMEA data of that channel
// and is copied into its ring.
#pragma once

#include "link/BufferHandler.h"

// One row of the dispatch table: a sentence tag (or a family's first six
// characters) compared with the start of the header, how the slot is taken,
// and what the information's owner does with a good sentence.
struct DispatchRow {
    const char *tag;
    void (*take)(const DispatchRow &row, const char *header);
    void (*decode)(const SentenceFields *fields);  // nullptr: nothing decoded
};

enum { MAX_DISPATCH_ROWS = 24 };

// Adds a row; a row whose tag is in the table already replaces that row.
// The first row whose tag starts the header takes the sentence, so a row
// goes in before every row whose tag is the start of its own ("PQVRIHS"
// before "PQVRIH"). 0, or -1 when the table is full or the tag is empty or
// longer than a header.
int RegisterDispatchRow(const DispatchRow &row);
// The table, in the order it is searched (for its consistency tests).
const DispatchRow *GetDispatchTable(int *count);

// For the rows' takes: splits the sentence at the dispatcher's slot of
// ring 0 and finishes the slot. 0 good, -1 incomplete, -2 checksum error.
int TakeDispatchedSentence(SentenceFields *fields);
// A take that leaves the sentence unread: the slot is finished without
// moving the ring's tail (the tool's own bootloader request echoed back).
void FinishDispatchedSentence(const DispatchRow &row, const char *header);

// Empties every ring and the transmit ring, starts the dispatch afresh and
// reports LINK_BUFFERS_EMPTIED.
void InitialiseBuffers(void);
int GetRxNum(void);  // bytes of ring 0 not yet dispatched
// Dispatcher position and the input channel of the following data sentences.
int GetDispatchSlot(void);
int GetCurrentChannel(void);
// The receive dispatch: sends each new sentence of ring 0 by its tag through the dispatch table.
// One dispatch pass. Reports LINK_SENTENCE_TAKEN for every sentence,
// LINK_CHANNEL_SENTENCE for every data sentence stored, LINK_DISPATCH_DONE
// at its end and, once a second, LINK_BYTE_COUNTS.
void SeperateNMEAChannels(void);
// Copies the sentence at the dispatcher's slot into the current channel's ring.
void CopyToNMEAStoreChannel(void);

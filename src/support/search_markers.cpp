/*
 * Definitions of the marker tails, kept apart from every comparison against them.
 */
#include "support/search_markers.h"

const uint8_t kArchiveSignatureTail[3] = {0x1A, 0x07, 0x00};
const char kMessagesMarkerTail[13] = "*messages***";

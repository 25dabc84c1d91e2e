// Decoding of the unit's hardware-information sentences ("PQVRIH"): the
// family's take, which logs a corrupt sentence and hands a good one to its
// row's decoder, and the decoder of the type "S" sentences, which fills the
// unit's identity (hardware/UnitIdentity) by the product's layout. The
// hardware-information panel shows the result (hardware/UIRHardware).
#pragma once

struct DispatchRow;
struct SentenceFields;

// Registers the family's rows of the hardware itself ("PQVRIHS", "PQVRIHL"
// and the family's own "PQVRIH") with the dispatch (start-up).
void RegisterUnitInfoDecoder(void);
// The take of every row of the "PQVRIH" family, the settings' rows among
// them: a good sentence goes to the row's decoder, a corrupt one is logged.
void ExtractHardwareInfo(const DispatchRow &row, const char *header);
// A type "S" sentence: 0 taken (the unit is identified); -4 the product has
// no such sub-type; -5 the product is unknown.
int ConvertHardInfoStatusToDisplay(const SentenceFields *fields);
int ConvertHardPGNListsToDisplay(const SentenceFields *fields);  // accepted and ignored: 1

#include "hardware/UnitInfoDecoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "hardware/ConnectionLog.h"
#include "hardware/ExcelTime.h"
#include "hardware/ProductTable.h"
#include "hardware/UnitIdentity.h"
#include "link/BufferDispatch.h"
#include "link/StringProcess.h"

namespace {

// The record being decoded: the identified unit's, copied in and stored back
// at every exit of the decoder.
HardwareInfo decoding;

// How a field (or pair of fields) of a type "S" sentence is stored.
enum Format {
    FMT_HUNDREDTHS,      // "%.2f" of value / 100
    FMT_THOUSANDTHS,     // "%.3f" of value / 1000
    FMT_KMXB_VERSION,    // hundredths below 999, thousandths from 999 on
    FMT_AUX_HUNDREDTHS,  // hundredths, 0xFFFF counting as 0
    FMT_FW_HUNDREDTHS,   // firmwareVersionNumber and its text in hundredths
    FMT_FW_THOUSANDTHS,  // firmwareVersionNumber and its text in thousandths
    FMT_TEXT_PAIR,       // field, three blanks, next field
    FMT_TEXT_PAIR_8,     // as FMT_TEXT_PAIR, the second field cut to 8 characters
    FMT_EXCEL_PAIR,      // 16-bit spreadsheet date and time, three blanks between
    FMT_COUNTERS,        // seven counters from this field on
    FMT_UPTIME,          // running time in seconds
    FMT_EMPTY_TEXT,      // no field: the text is emptied
    FMT_EMPTY_COUNTERS,  // no field: counter list emptied, incListProgCount 0
};

struct LayoutRow {
    InfoLayout layout;
    int subType;
    int field;  // first field read; 0 for the rows that read none
    Format format;
    size_t offset;  // text in HardwareInfo (unused by the counter and running-time rows)
    size_t size;
};

#define TEXT_OF(member) offsetof(HardwareInfo, member), sizeof(HardwareInfo::member)
#define NO_TEXT 0, 0

// One row per stored value, in field order within each sub-type. A sub-type
// changes only the values it carries; the panel is complete once the unit
// has sent each of its sub-types. Fields 1..3 (serial number, sub-type,
// product) are read before the table. Worked examples:
//
//   KMX-B, sub-type 1:  $PQVRIHS,1F4,1,0,64,Mar 05 2008,12:00:00.5,70,3E7,Jan 02 2008,08:30:00*hh
//     hardware 1.00; firmware date "Mar 05 2008   12:00:00" (time cut to 8);
//     firmware 1.12 (0x70 = 112); second version 0.999 (999 and up in
//     thousandths); second date "Jan 02 2008   08:30:00"
//   KMX-B, sub-type 2:  $PQVRIHS,1F4,2,0,0,64,1,2,3,4,5,6,7,15F90*hh
//     auxiliary 1.00; counters "1 - 2 - 3 - 4 - 5 - 6 - 7" (the second is
//     the inclusion-list programming count); running time 90000 s
//   KMX-C, sub-type 6:  $PQVRIHS,1F4,6,3,64,d1,t1,136,d2,t2,438,FFFF*hh
//     hardware 1.00; firmware 3.10; second date "d2   t2"; second version
//     1.080; auxiliary 0.00 (0xFFFF counts as 0)
//   KMX-C, sub-type 7:  $PQVRIHS,1F4,7,3,1,2,3,4,5,6,7,15F90*hh
//   KMX-D, sub-type 1:  $PQVRIHS,335A9,1,A,78,9A58,8000,43D,9A59,4000,FFFF,15F90*hh
//     hardware 1.20; firmware date "05/03/2008   12:00:00" (spreadsheet day
//     0x9A58, time 0x8000 = half a day); firmware 1.085; auxiliary 0.00;
//     running time " 1 Day, 01:00:00"
const LayoutRow layoutTable[] = {
    {INFO_KMXB, 1, 4, FMT_HUNDREDTHS, TEXT_OF(hardwareVersion)},
    {INFO_KMXB, 1, 5, FMT_TEXT_PAIR_8, TEXT_OF(firmwareDate)},
    {INFO_KMXB, 1, 7, FMT_FW_HUNDREDTHS, TEXT_OF(firmwareVersion)},
    {INFO_KMXB, 1, 8, FMT_KMXB_VERSION, TEXT_OF(secondaryVersion)},
    {INFO_KMXB, 1, 9, FMT_TEXT_PAIR_8, TEXT_OF(secondaryDate)},
    {INFO_KMXB, 2, 5, FMT_KMXB_VERSION, TEXT_OF(auxiliaryVersion)},
    {INFO_KMXB, 2, 6, FMT_COUNTERS, TEXT_OF(counterList)},
    {INFO_KMXB, 2, 13, FMT_UPTIME, TEXT_OF(upTime)},

    {INFO_KMXC, 6, 4, FMT_HUNDREDTHS, TEXT_OF(hardwareVersion)},
    {INFO_KMXC, 6, 5, FMT_TEXT_PAIR, TEXT_OF(firmwareDate)},
    {INFO_KMXC, 6, 7, FMT_FW_HUNDREDTHS, TEXT_OF(firmwareVersion)},
    {INFO_KMXC, 6, 8, FMT_TEXT_PAIR, TEXT_OF(secondaryDate)},
    {INFO_KMXC, 6, 10, FMT_THOUSANDTHS, TEXT_OF(secondaryVersion)},
    {INFO_KMXC, 6, 11, FMT_AUX_HUNDREDTHS, TEXT_OF(auxiliaryVersion)},
    {INFO_KMXC, 7, 4, FMT_COUNTERS, TEXT_OF(counterList)},
    {INFO_KMXC, 7, 11, FMT_UPTIME, TEXT_OF(upTime)},

    {INFO_KMXD, 1, 4, FMT_HUNDREDTHS, TEXT_OF(hardwareVersion)},
    {INFO_KMXD, 1, 5, FMT_EXCEL_PAIR, TEXT_OF(firmwareDate)},
    {INFO_KMXD, 1, 7, FMT_FW_THOUSANDTHS, TEXT_OF(firmwareVersion)},
    {INFO_KMXD, 1, 8, FMT_EXCEL_PAIR, TEXT_OF(secondaryDate)},
    {INFO_KMXD, 1, 0, FMT_EMPTY_TEXT, TEXT_OF(secondaryVersion)},
    {INFO_KMXD, 1, 10, FMT_AUX_HUNDREDTHS, TEXT_OF(auxiliaryVersion)},
    {INFO_KMXD, 1, 0, FMT_EMPTY_COUNTERS, TEXT_OF(counterList)},
    {INFO_KMXD, 1, 11, FMT_UPTIME, TEXT_OF(upTime)},
};

#undef TEXT_OF
#undef NO_TEXT

const char *FieldText(const SentenceFields *fields, int index) {
    return index >= 0 && index < NO_SENTENCE_FIELDS ? fields->field[index] : "";
}

uint32_t FieldHex(const SentenceFields *fields, int index) {
    uint32_t v = 0;
    if (!ReadHexField(FieldText(fields, index), &v)) v = 0;
    return v;
}

// The product field as an ID the table can look up; -1 (no listed product,
// refused) when it is not hex, and also when it reads as the "no unit" value,
// which no sentence may bring about.
int32_t ProductField(const SentenceFields *fields) {
    uint32_t v = 0;
    if (!ReadHexField(FieldText(fields, 3), &v) || v == NO_PRODUCT || v > INT32_MAX) return -1;
    return static_cast<int32_t>(v);
}

// Every text is written with snprintf into its own field: the unit's fields
// can hold up to 89 characters, more than most of the record's texts, and
// the excess is cut off.
char *TextAt(size_t offset) { return reinterpret_cast<char *>(&decoding) + offset; }

void FormatHundredths(char *dst, size_t size, uint32_t v) { std::snprintf(dst, size, "%.2f", v / 100.0); }
void FormatThousandths(char *dst, size_t size, uint32_t v) { std::snprintf(dst, size, "%.3f", v / 1000.0); }

void FormatUpTime(uint32_t v) {
    decoding.upTimeSeconds = v;
    unsigned days = v / 86400;
    std::snprintf(decoding.upTime, sizeof decoding.upTime, "%2d %s, %02d:%02d:%02d", static_cast<int>(days),
                  days == 1 ? "Day" : "Days", static_cast<int>((v / 3600) % 24), static_cast<int>((v / 60) % 60),
                  static_cast<int>(v % 60));
}

void FormatCounters(const SentenceFields *fields, int first) {
    size_t used = 0;
    decoding.counterList[0] = 0;
    for (int i = 0; i < 7; ++i) {
        int32_t v = static_cast<int32_t>(FieldHex(fields, first + i));
        if (i == 1) decoding.incListProgCount = v;
        if (used < sizeof decoding.counterList) {
            int n = std::snprintf(decoding.counterList + used, sizeof decoding.counterList - used,
                                  i < 6 ? "%d - " : "%d", static_cast<int>(v));
            if (n > 0) used += static_cast<size_t>(n);
        }
    }
}

void ApplyRow(const LayoutRow &row, const SentenceFields *fields) {
    char *dst = TextAt(row.offset);
    switch (row.format) {
        case FMT_HUNDREDTHS: FormatHundredths(dst, row.size, FieldHex(fields, row.field)); break;
        case FMT_THOUSANDTHS: FormatThousandths(dst, row.size, FieldHex(fields, row.field)); break;
        case FMT_KMXB_VERSION: {
            uint32_t v = FieldHex(fields, row.field);
            if (v < 999)
                FormatHundredths(dst, row.size, v);
            else
                FormatThousandths(dst, row.size, v);
            break;
        }
        case FMT_AUX_HUNDREDTHS: {
            uint32_t v = FieldHex(fields, row.field);
            FormatHundredths(dst, row.size, v == 0xFFFF ? 0 : v);
            break;
        }
        case FMT_FW_HUNDREDTHS:
        case FMT_FW_THOUSANDTHS: {
            uint32_t v = FieldHex(fields, row.field);
            decoding.firmwareVersionNumber = static_cast<int32_t>(v);
            if (row.format == FMT_FW_HUNDREDTHS)
                FormatHundredths(dst, row.size, v);
            else
                FormatThousandths(dst, row.size, v);
            break;
        }
        case FMT_TEXT_PAIR:
            std::snprintf(dst, row.size, "%s   %s", FieldText(fields, row.field), FieldText(fields, row.field + 1));
            break;
        case FMT_TEXT_PAIR_8:
            std::snprintf(dst, row.size, "%s   %.8s", FieldText(fields, row.field), FieldText(fields, row.field + 1));
            break;
        case FMT_EXCEL_PAIR: {
            char date[16];
            std::snprintf(date, sizeof date, "%s",
                          ExtractStringFromExcelDateU16(static_cast<uint16_t>(FieldHex(fields, row.field))));
            std::snprintf(dst, row.size, "%s   %s", date,
                          ExtractStringFromExcelTimeU16(static_cast<uint16_t>(FieldHex(fields, row.field + 1))));
            break;
        }
        case FMT_COUNTERS: FormatCounters(fields, row.field); break;
        case FMT_UPTIME: FormatUpTime(FieldHex(fields, row.field)); break;
        case FMT_EMPTY_TEXT: dst[0] = 0; break;
        case FMT_EMPTY_COUNTERS:
            decoding.counterList[0] = 0;
            decoding.incListProgCount = 0;
            break;
    }
}

bool LayoutHasSubType(InfoLayout layout, int subType) {
    for (const LayoutRow &row : layoutTable)
        if (row.layout == layout && row.subType == subType) return true;
    return false;
}

// Split sentences of the family live here rather than on the stack.
SentenceFields decodedInfo;

void DecodeHardwareStatus(const SentenceFields *fields) { ConvertHardInfoStatusToDisplay(fields); }
void DecodeLists(const SentenceFields *fields) { ConvertHardPGNListsToDisplay(fields); }

}  // namespace

void RegisterUnitInfoDecoder(void) {
    RegisterDispatchRow({"PQVRIHS", ExtractHardwareInfo, DecodeHardwareStatus});
    RegisterDispatchRow({"PQVRIHL", ExtractHardwareInfo, DecodeLists});
    RegisterDispatchRow({"PQVRIH", ExtractHardwareInfo, nullptr});
}

int ConvertHardInfoStatusToDisplay(const SentenceFields *fields) {
    decoding = *GetHardwareInfo();
    std::snprintf(decoding.serialNumber, sizeof decoding.serialNumber, "%d", static_cast<int32_t>(FieldHex(fields, 1)));
    int subType = 0;
    if (std::sscanf(FieldText(fields, 2), "%d", &subType) != 1) subType = -1;
    // An unreadable product ID is no product: the sentence is refused.
    int productId = ProductField(fields);

    bool productChanged = productId != decoding.productId;
    decoding.productId = productId;
    const ProductRow &product = ProductRules(productId);
    if (product.name) std::snprintf(decoding.productName, sizeof decoding.productName, "%s", product.name);

    if (product.infoLayout == INFO_REFUSED) {
        SetHardwareInfo(decoding);
        AddToConnStatusBox(" Hardware Information - unrecognised QVR Product ID");
        return -5;
    }
    // Every sub-type of a KMX-B is accepted; those without rows show nothing.
    if (product.infoLayout != INFO_KMXB && !LayoutHasSubType(product.infoLayout, subType)) {
        SetHardwareInfo(decoding);
        AddToConnStatusBox(" Hardware Information - unrecognised sentence type");
        return -4;
    }
    for (const LayoutRow &row : layoutTable)
        if (row.layout == product.infoLayout && row.subType == subType) ApplyRow(row, fields);
    SetHardwareInfo(decoding);
    ReportUnitIdentified(productChanged ? 1 : 0);
    return 0;
}

void ExtractHardwareInfo(const DispatchRow &row, const char *) {
    int r = TakeDispatchedSentence(&decodedInfo);
    if (r != 0) {
        AddToConnStatusBox(r == -2 ? " Hardware Information corrupted - checksum error"
                                   : " Hardware Information corrupted - incomplete sentence");
        return;
    }
    if (row.decode) row.decode(&decodedInfo);
}

int ConvertHardPGNListsToDisplay(const SentenceFields *) { return 1; }

/*
 * Checks settings in memory and stops at the first fault, which it describes in the caller's why
 * buffer. CheckPortConfig walks priorities, baud codes and switches in that order and also reports
 * the failing field's number. CheckInclusionRecord runs CheckInclusionFlags over the sentences and
 * then the groups, while flags still in text form go through CheckInclusionFlagText. A check that
 * passes empties why, so an old message does not linger.
 */
#include "settings/SettingsCheck.h"

#include <cstdio>

#include "settings/InclusionImage.h"
#include "settings/UIRPortConfig.h"

namespace {

enum {
    MAX_BAUD_CODE = 7,         // 0 = 1200 .. 7 = 115200
    NO_PRIORITY_CHANNELS = 5,  // the list's channels 0..4; positions 5..8 are fixed
    SWITCHES = 3,
};

// In the order of the switches array in CheckPortConfig and of the CHECK_FIELD_ numbers from
// CHECK_FIELD_PCODE up; the three must stay in step.
const char *const switchNames[SWITCHES] = {"P-code", "Duplicate deletion", "Clone mode"};

// Both outputs are optional: a null field or why is skipped and the result still goes back.
int Fail(int result, int failedField, int *field, char *why, int whySize, const char *format, int a, int b, int c = 0) {
    if (field) *field = failedField;
    if (why && whySize > 0) std::snprintf(why, static_cast<size_t>(whySize), format, a, b, c);
    return result;
}

}  // namespace

int ReadWholeNumber(const char *text, int low, int high, int *value) {
    const char *p = text;
    bool negative = *p == '-';
    if (negative) ++p;
    // Refuses empty text and a lone minus sign.
    if (*p == 0) return -1;
    // Ten digits hold every int; more (leading zeros aside) do not.
    long long v = 0;
    for (; *p != 0; ++p) {
        if (*p < '0' || *p > '9') return -1;
        v = v * 10 + (*p - '0');
        // Tested after every digit, so v is at most 10000000000 before the next multiplication and
        // a long row of digits cannot overflow it.
        if (v > 10000000000LL) return -1;
    }
    if (negative) v = -v;
    // On failure *value keeps what it held.
    if (v < low || v > high) return -1;
    *value = static_cast<int>(v);
    return 0;
}

int CheckPortConfig(const PortConfigData *c, ConfigCheckSource source, char *why, int whySize, int *field) {
    // Five positions, all in 0..4 and none repeated, must hold every channel once. The order 0, 1,
    // 2, 2, 4 fails at position 3, where channel 2 is already marked.
    bool seen[NO_PRIORITY_CHANNELS] = {};
    for (int p = 0; p < NO_CONFIG_CHANNELS; ++p) {
        int v = c->priority[p];
        if (p < NO_PRIORITY_CHANNELS) {
            if (v < 0 || v >= NO_PRIORITY_CHANNELS)
                return Fail(CHECK_BAD_PRIORITY, CHECK_FIELD_PRIORITY + p, field, why, whySize,
                            "priority position %d holds %d, not a channel 0..4", p, v);
            // Comes after the range test, because v is used as an index here.
            if (seen[v])
                return Fail(CHECK_BAD_PRIORITY, CHECK_FIELD_PRIORITY + p, field, why, whySize,
                            "priority position %d holds channel %d a second time", p, v);
            seen[v] = true;
        } else if (v != p) {
            return Fail(CHECK_BAD_PRIORITY, CHECK_FIELD_PRIORITY + p, field, why, whySize,
                        "priority position %d holds %d, not %d", p, v, p);
        }
    }
    for (int ch = 0; ch < NO_CONFIG_CHANNELS; ++ch) {
        int v = c->baudCode[ch];
        if (ch == 0 && v == -1 && source == CHECK_FROM_FILE) continue;  // the port had no rate
        if (v < 0 || v > MAX_BAUD_CODE)
            return Fail(CHECK_BAD_BAUD, CHECK_FIELD_BAUD + ch, field, why, whySize,
                        "baud code %d of channel %d is not 0..7", v, ch);
    }
    const int32_t switches[SWITCHES] = {c->pcodeEnable, c->duplicateDelete, c->cloneMode};
    for (int k = 0; k < SWITCHES; ++k)
        if (switches[k] != 0 && switches[k] != 1) {
            // Done without Fail, whose format arguments are all integers; this message needs a
            // name.
            if (field) *field = CHECK_FIELD_PCODE + k;
            if (why && whySize > 0)
                std::snprintf(why, static_cast<size_t>(whySize), "%s switch %d is not 0 or 1", switchNames[k],
                              switches[k]);
            return CHECK_BAD_SWITCH;
        }
    if (why && whySize > 0) why[0] = 0;
    return 0;
}

int CheckInclusionFlags(const uint8_t *flags, int n, int count, const char *what, char *why, int whySize) {
    int set = 0;
    for (int k = 0; k < n; ++k) {
        // The flags are unsigned, so this one comparison covers everything but 0 and 1.
        if (flags[k] > 1) {
            if (why && whySize > 0)
                std::snprintf(why, static_cast<size_t>(whySize), "%s flag %d is %d, not 0 or 1", what, k, flags[k]);
            return CHECK_BAD_FLAG;
        }
        set += flags[k];
    }
    // A negative count skips this comparison. With a count of 3 and two flags set the result is
    // CHECK_BAD_COUNT.
    if (count >= 0 && set != count) {
        if (why && whySize > 0)
            std::snprintf(why, static_cast<size_t>(whySize), "%s count %d, but %d flags are set", what, count, set);
        return CHECK_BAD_COUNT;
    }
    if (why && whySize > 0) why[0] = 0;
    return 0;
}

int CheckInclusionRecord(const InclusionListData *r, int counts, char *why, int whySize) {
    int result =
        CheckInclusionFlags(r->sentence, NO_NMEA_SENTENCES, counts ? r->sentenceCount : -1, "sentence", why, whySize);
    // The groups are not looked at once the sentences fail, so why keeps the first fault.
    if (result != 0) return result;
    return CheckInclusionFlags(r->group, NO_NMEA_GROUPS, counts ? r->groupCount : -1, "group", why, whySize);
}

int CheckInclusionFlagText(const char *digits, char *why, int whySize) {
    for (int i = 0; digits[i] != 0; ++i)
        if (digits[i] != '0' && digits[i] != '1') {
            // Where char is signed, a byte such as 0xE9 would be negative and print in hexadecimal
            // with leading FFs.
            const unsigned char c = static_cast<unsigned char>(digits[i]);
            if (why && whySize > 0) {
                // Blanks, control characters and bytes from 0x7F up are shown as numbers, since
                // they would be invisible or garbled in the message.
                if (c > 0x20 && c < 0x7F)
                    std::snprintf(why, static_cast<size_t>(whySize), "flag %d is \"%c\", not 0 or 1", i + 1, c);
                else
                    std::snprintf(why, static_cast<size_t>(whySize), "flag %d is byte 0x%02X, not 0 or 1", i + 1, c);
            }
            return CHECK_BAD_FLAG;
        }
    if (why && whySize > 0) why[0] = 0;
    return 0;
}

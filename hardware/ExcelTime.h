// Date and time serial numbers in the style of the spreadsheet 1900 date
// system: a date is a day count with 1 January 1900 as day 1, a time a
// fraction of a day. Every year Y with (Y - 1900) divisible by 4 is a leap
// year, 1900 included, so 29 February 1900 exists (day 60) exactly as in the
// spreadsheets; from 1 March 1900 on the day numbers match the calendar up
// to 28 February 2100.
//
// Widths: 16-bit date and time (what the unit sends; the time in units of
// 1/65536 day), 32-bit date and seconds since midnight, and a double whose
// whole part is the day and fraction the time. Float-to-integer conversions
// truncate, so a time can come back up to two seconds early.
#pragma once

#include <cstdint>

uint16_t CreateExcelDateU16(int year, int month, int day);
void ExtractFromExcelDateU16(uint16_t date, int *year, int *month, int *day);
// "DD/MM/YYYY"; static text, overwritten by the next call.
const char *ExtractStringFromExcelDateU16(uint16_t date);

uint16_t CreateExcelTimeU16(int hour, int minute, int second);
void ExtractFromExcelTimeU16(uint16_t time, int *hour, int *minute, int *second);
// "HH:MM:SS"; static text, overwritten by the next call.
const char *ExtractStringFromExcelTimeU16(uint16_t time);

uint32_t CreateExcelDateU32(int year, int month, int day);
void ExtractFromExcelDateU32(uint32_t date, int *year, int *month, int *day);

uint32_t CreateExcelTimeU32(int hour, int minute, int second);
void ExtractFromExcelTimeU32(uint32_t seconds, int *hour, int *minute, int *second);

double CreateExcelDateTimeD64(int year, int month, int day, int hour, int minute, int second);
void ExtractFromExcelDateTimeD64(double value, int *year, int *month, int *day, int *hour, int *minute, int *second);

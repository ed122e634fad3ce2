// Date-time helpers over the system's date-time: a double of days since 1899-12-30, the time of day as the
// fraction.
#pragma once

//! The date-time of a calendar date (year 1..9999); raises EConvertError "Invalid argument to date encode".
double EncodeDate(int Year, int Month, int Day);
//! The calendar date of a date-time (the time of day is ignored).
void DecodeDate(double DateTime, int& Year, int& Month, int& Day);
//! The fraction of a day of a time; false when a part is out of range (hour 0..23, ...).
bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, double& Time);
//! The fraction of a day of a time; raises EConvertError "Invalid argument to time encode".
double EncodeTime(int Hour, int Min, int Sec, int MSec);
//! The time of day of a date-time, to the nearest millisecond.
void DecodeTime(double DateTime, int& Hour, int& Min, int& Sec, int& MSec);
//! Whether the year has a 29 February.
bool IsLeapYear(int Year);
//! The number of days of a month (1..12) of a year.
int DaysInAMonth(int Year, int Month);
//! The local date and time now.
double NowDateTime();

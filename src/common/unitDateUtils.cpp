/*
 * Converts between calendar dates, times of day and double date-times, where the whole part counts
 * days and the fraction is the time of day. Each raising encoder wraps a Try variant and throws
 * EConvertError when it fails, and NowDateTime adds the two encoders' results for the local clock.
 */
#include "common/unitDateUtils.h"

#include "common/Exceptions.h"
#include "script/runtime/Variant.h"

#include <chrono>
#include <cmath>
#include <ctime>

// Milliseconds in one day, 24 * 60 * 60 * 1000.
static constexpr double MSecsPerDay = 86400000.0;

double EncodeDate(int Year, int Month, int Day) {
    double Days = 0;
    if (!TryEncodeDate(Year, Month, Day, Days))
        throw EConvertError("Invalid argument to date encode");
    return Days;
}

void DecodeDate(double DateTime, int& Year, int& Month, int& Day) {
    DecodeDateValue(DateTime, Year, Month, Day);
}

bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, double& Time) {
    if (Hour < 0 || Hour > 23 || Min < 0 || Min > 59 || Sec < 0 || Sec > 59 || MSec < 0 || MSec > 999)
        return false;
    // Example: 12:00:00.000 is 43200000 ms, giving 43200000 / 86400000 = 0.5.
    Time = (((Hour * 60.0 + Min) * 60.0 + Sec) * 1000.0 + MSec) / MSecsPerDay;
    return true;
}

double EncodeTime(int Hour, int Min, int Sec, int MSec) {
    double Time = 0;
    if (!TryEncodeTime(Hour, Min, Sec, MSec, Time))
        throw EConvertError("Invalid argument to time encode");
    return Time;
}

void DecodeTime(double DateTime, int& Hour, int& Min, int& Sec, int& MSec) {
    // The absolute value gives a negative date-time the same time of day as its fraction, e.g.
    // -1.25 - trunc(-1.25) = -0.25, giving 0.25, which is 06:00.
    double Fraction = std::fabs(DateTime - std::trunc(DateTime));
    auto Millis = static_cast<long long>(std::llround(Fraction * MSecsPerDay));
    // Rounding a fraction just below 1 can reach a full day, so this clamp keeps the result at
    // 23:59:59.999 instead of hour 24.
    if (Millis >= static_cast<long long>(MSecsPerDay))
        Millis = static_cast<long long>(MSecsPerDay) - 1;
    MSec = static_cast<int>(Millis % 1000);
    Sec = static_cast<int>(Millis / 1000 % 60);
    Min = static_cast<int>(Millis / 60000 % 60);
    Hour = static_cast<int>(Millis / 3600000);
}

bool IsLeapYear(int Year) {
    return (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0;
}

int DaysInAMonth(int Year, int Month) {
    static const int MonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (Month < 1 || Month > 12)
        throw EConvertError("Invalid argument to date encode");
    // February gains one day in leap years, and the range check above keeps the table index within
    // 0..11.
    return MonthDays[Month - 1] + (Month == 2 && IsLeapYear(Year) ? 1 : 0);
}

double NowDateTime() {
    auto Clock = std::chrono::system_clock::now();
    std::time_t Seconds = std::chrono::system_clock::to_time_t(Clock);
    // The milliseconds come from the same clock reading as Seconds, so the two parts agree.
    auto Millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock.time_since_epoch()).count() % 1000;
    std::tm Local{};
    localtime_r(&Seconds, &Local);
    // A leap second (tm_sec 60) is clamped to 59 because TryEncodeTime rejects 60, and a negative
    // remainder becomes 0.
    return EncodeDate(Local.tm_year + 1900, Local.tm_mon + 1, Local.tm_mday) +
           EncodeTime(Local.tm_hour, Local.tm_min, Local.tm_sec > 59 ? 59 : Local.tm_sec,
                      static_cast<int>(Millis < 0 ? 0 : Millis));
}

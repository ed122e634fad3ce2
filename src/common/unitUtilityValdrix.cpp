/*
 * Builds the count-and-percentage text and raises the dataset-not-loaded error. Percentages go
 * through a decimal formatter that rounds the value's 15-significant-digit form instead of the
 * binary double. That formatter then groups the integer digits in threes with the same helper the
 * count uses.
 */
#include "common/unitUtilityValdrix.h"

#include "common/Exceptions.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Inserts "," between groups of three digits of a run of decimal digits.
static std::string GroupThousands(const std::string& Digits) {
    std::string Result;
    const std::size_t N = Digits.size();
    for (std::size_t I = 0; I < N; ++I) {
        // A comma goes before each digit that has a multiple of three digits after it: for
        // "1234567" (N = 7) that happens at I = 1 and I = 4, giving "1,234,567".
        if (I > 0 && (N - I) % 3 == 0)
            Result += ',';
        Result += Digits[I];
    }
    return Result;
}

// Formats Value with Decimals decimals and thousands separators, rounding the 15-digit decimal form half away
// from zero (as "###,##0.0" does), so that binary noise never decides a rounding.
static std::string FormatGroupedFixed(double Value, int Decimals) {
    const bool Negative = std::signbit(Value);
    char Buffer[64];
    // "%.14e" yields one digit, a point, 14 digits and an exponent, so Digits gets the 15
    // significant digits without the point.
    std::snprintf(Buffer, sizeof(Buffer), "%.14e", std::fabs(Value));
    std::string Digits;
    Digits += Buffer[0];
    Digits.append(Buffer + 2, 14);
    const int Exponent = std::atoi(std::strchr(Buffer, 'e') + 1);
    int IntLength = Exponent + 1;
    // For a value below 1, leading zeros are added so that index 0 is the units place. For 0.0004
    // the exponent is -4, so 3 zeros are inserted and IntLength becomes 0.
    if (IntLength <= 0) {
        Digits.insert(0, static_cast<std::size_t>(-IntLength), '0');
        IntLength = 0;
    }
    const std::size_t Keep = static_cast<std::size_t>(IntLength + Decimals);
    if (Digits.size() <= Keep)
        Digits.append(Keep + 1 - Digits.size(), '0');
    // The digit just past the kept ones decides the rounding, half away from zero. 12.345 with one
    // decimal keeps "123", sees '4' and stays 12.3.
    const bool RoundUp = Digits[Keep] >= '5';
    Digits.resize(Keep);
    if (RoundUp) {
        std::size_t I = Digits.size();
        while (I > 0 && Digits[I - 1] == '9')
            Digits[--I] = '0';
        // A carry through all nines adds a new leading digit. 99.96 keeps "999", rounds to "000",
        // becomes "1000" with IntLength 3 and prints "100.0".
        if (I == 0) {
            Digits.insert(0, 1, '1');
            ++IntLength;
        } else {
            ++Digits[I - 1];
        }
    }
    std::string IntPart = Digits.substr(0, static_cast<std::size_t>(IntLength));
    std::size_t FirstNonZero = IntPart.find_first_not_of('0');
    IntPart = FirstNonZero == std::string::npos ? "0" : IntPart.substr(FirstNonZero);
    std::string Result = GroupThousands(IntPart);
    if (Decimals > 0)
        Result += "." + Digits.substr(static_cast<std::size_t>(IntLength));
    // The sign is added only when a non-zero digit remains, so -0.01 with one decimal prints
    // "0.0", not "-0.0".
    if (Negative && Result.find_first_not_of("0.,") != std::string::npos)
        Result.insert(0, 1, '-');
    return Result;
}

std::string UtilityFunctionsValdrix::CountAndPercentText(std::int64_t Count, std::int64_t Total) {
    // A zero count or total returns "0" before any division, so a total of 0 never divides.
    if (Count == 0 || Total == 0)
        return "0";
    const double Percent = static_cast<double>(Count) / static_cast<double>(Total) * 100.0;
    std::string CountText = GroupThousands(std::to_string(Count < 0 ? -Count : Count));
    if (Count < 0)
        CountText.insert(0, 1, '-');
    // Count 1234 of Total 5000 gives "1,234 (24.7%)".
    return CountText + " (" + FormatGroupedFixed(Percent, 1) + "%)";
}

void UtilityFunctionsValdrix::RaiseDatasetNotLoaded(const std::string& DatasetName,
                                                    const std::string& CallerName) {
    // Always throws; the text names the dataset and caller and lists the two ways to avoid the
    // condition.
    throw Exception(
        "Dataset (" + DatasetName + ") not fully loaded for " + CallerName +
        ". This error might be a result of the file being validated as it is loaded (a pre-processing "
        "option).  "
        "In this case, no indexes are available and the TRawDatasets aren't properly loaded until after the "
        "first "
        "pass through the file.  Functions that depend on rawdata will fail (those functions that work "
        "across "
        "records). \r\n\r\nThere are two fixes.  Change the file processing so that it pre-scans the file "
        "first, "
        "before validation.  Move the functions that cause this exception to the second or subsquent pass by "
        "changing the MajorRunOrder property in the script files. ");
}

// The split of a private-hospital (Mondrel) file that holds several months into one file per month.
#pragma once

#include <QDate>

#include <string>
#include <vector>

class TPlyxValidationSystem;

//! Splits the current validated Mondrel file of a validation system into month files beside the data file.
class TMondrelFileUtils {
public:
    //! True when nothing was split (not a Mondrel file, or a period within one month); false when the file
    //! covers several months, with one line per month file (written, or up to date from an earlier split)
    //! and the count of unidentified lines left out appended to Messages, after the notice that the file has
    //! been split when at least one month file was written. Raises the conversion error of a malformed period
    //! date, and what SplitByMonth raises, appending nothing then.
    bool SplitMultiMonthFile(std::vector<std::string>& Messages);
    //! Writes one file per month of the period, each episode into the month of its separation date. A month
    //! file that is there already holding exactly what the split would write is left as it is ("File Up To
    //! Date: "). Refuses before writing anything, naming what stops it: an episode that falls in no month of
    //! the period, a month file name that two months of the period would share, a month file that exists
    //! with other contents or is no regular file, a month of more than 9999 episodes. A write that fails
    //! raises an error naming the month files already written, which stay. Returns how many month files it
    //! wrote.
    int SplitByMonth(std::vector<std::string>& Messages);

    //! The system whose current file is split (borrowed).
    TPlyxValidationSystem* ValidationSystem = nullptr;
    QDate WindowStart;         //!< first day of the month window in hand
    QDate WindowEnd;           //!< last day of that window
    std::string DataFileName;  //!< the validated data file
    std::string MonthFileName; //!< the month file in hand
    int EpisodeCount = 0;      //!< episodes of the month file in hand
};

//! The date of a DDMMYYYY text; raises EConvertError "'<text>' is not a valid date." when it is none.
QDate MondrelDate(const std::string& Text);
//! The name of a month file: provider, "_Split.", the month as two digits and the last digit of the year.
std::string MonthFileNameFor(const std::string& Provider, const QDate& WindowStart);

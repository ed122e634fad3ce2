// Support of the report tests: a small row source of texts, the page checks run on every recorded report,
// and the poppler tools that read PDF files back.
#pragma once

#include "reportlayer/unitReportCanvas.h"
#include "reportlayer/unitReportLayout.h"
#include "reportlayer/unitReportModel.h"
#include "reportlayer/unitRowSource.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <string>
#include <vector>

//! Rows of texts under named columns.
class TTextRows : public TRowSource {
public:
    TTextRows(std::vector<std::string> Names, std::vector<std::vector<std::string>> Rows)
        : FRows(std::move(Rows)) {
        for (std::string& Name : Names) {
            TRowSourceColumn Column;
            Column.FieldName = Name;
            Column.Caption = Name;
            FColumns.push_back(Column);
        }
    }
    std::size_t RowCount() override { return FRows.size(); }
    Variant Value(std::size_t Row, int Column) override {
        return Variant(FRows.at(Row).at(static_cast<std::size_t>(Column)));
    }

private:
    std::vector<std::vector<std::string>> FRows;
};

//! Lays Model out and records every page.
inline std::vector<TRecordedPage> RecordReport(const TReportModel& Model) {
    TReportLayout Layout(Model);
    Layout.Run();
    TRecordingCanvas Canvas;
    Layout.DrawPages(Canvas);
    return Canvas.Pages();
}

//! The texts of all pages, in order.
inline std::vector<QString> AllTexts(const std::vector<TRecordedPage>& Pages) {
    std::vector<QString> Result;
    for (const TRecordedPage& Page : Pages)
        for (const QString& Text : Page.Texts())
            Result.push_back(Text);
    return Result;
}

//! Checks that no item of Pages leaves the area inside Model's margins and that no two texts overlap.
inline void ExpectPagesSound(const std::vector<TRecordedPage>& Pages, const TReportModel& Model) {
    constexpr double Slack = 0.01;
    const QRectF Area(Model.MarginLeft - Slack, Model.MarginTop - Slack, Model.BodyWidth() + 2 * Slack,
                      Model.PageHeight - Model.MarginTop - Model.MarginBottom + 2 * Slack);
    for (const TRecordedPage& Page : Pages) {
        std::vector<const TCanvasItem*> Texts;
        for (const TCanvasItem& Item : Page.Items) {
            EXPECT_TRUE(Area.contains(Item.Rect.topLeft()) && Area.contains(Item.Rect.bottomRight()))
                << "page " << Page.PageNo << ": \"" << Item.Text.toStdString()
                << "\" leaves the printable area at (" << Item.Rect.left() << ", " << Item.Rect.top() << ", "
                << Item.Rect.right() << ", " << Item.Rect.bottom() << ")";
            if (Item.Kind == TCanvasItemKind::Text)
                Texts.push_back(&Item);
        }
        for (std::size_t A = 0; A < Texts.size(); ++A)
            for (std::size_t B = A + 1; B < Texts.size(); ++B) {
                const QRectF Common = Texts[A]->Rect.intersected(Texts[B]->Rect);
                EXPECT_FALSE(Common.width() > Slack && Common.height() > Slack)
                    << "page " << Page.PageNo << ": \"" << Texts[A]->Text.toStdString() << "\" overlaps \""
                    << Texts[B]->Text.toStdString() << "\"";
            }
    }
}

//! Runs a poppler tool with Arguments and returns what it writes; fails the test when it does not succeed.
inline QString RunPoppler(const QString& Tool, const QStringList& Arguments) {
    QProcess Process;
    Process.start(Tool, Arguments);
    if (!Process.waitForFinished(60000) || Process.exitStatus() != QProcess::NormalExit ||
        Process.exitCode() != 0) {
        ADD_FAILURE() << Tool.toStdString() << " failed: " << Process.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(Process.readAllStandardOutput());
}

//! The text of a PDF file by pdftotext -layout.
inline QString PdfText(const QString& FileName) {
    return RunPoppler(QStringLiteral("pdftotext"),
                      {QStringLiteral("-layout"), FileName, QStringLiteral("-")});
}

//! The number of pages of a PDF file, counted by the form feeds pdftotext writes after each page.
inline int PdfPageCount(const QString& FileName) {
    return static_cast<int>(PdfText(FileName).count(QChar('\f')));
}

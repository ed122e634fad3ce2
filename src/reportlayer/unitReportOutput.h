// Output of a report: its pages drawn on a paged device (a printer or a PDF writer), a PDF file written
// in-process without a display, and a page drawn into an image for the preview.
#pragma once

#include <QImage>
#include <QString>

class QPagedPaintDevice;
class TReportLayout;
class TReportModel;

//! Lays Model out and draws pages FromPage to ToPage (from 1; -1 for the last page) on Device, A4 portrait.
//! Returns the number of pages the report has.
int DrawReport(const TReportModel& Model, QPagedPaintDevice& Device, int FromPage = 1, int ToPage = -1);
//! Draws pages FromPage to ToPage of a layout already run on Device, A4 portrait.
void DrawReport(const TReportLayout& Layout, QPagedPaintDevice& Device, int FromPage = 1, int ToPage = -1);
//! Writes Model as the PDF file FileName (title: the model's document name, creator "Valdrix2"). The file
//! appears only when every page has been drawn; raises std::runtime_error naming the file on failure.
void WriteReportPdfFile(const TReportModel& Model, const QString& FileName);
//! Page PageNo (from 1) of Layout drawn on white at PixelsPerPoint pixels per point.
QImage RenderReportPage(const TReportLayout& Layout, int PageNo, double PixelsPerPoint);

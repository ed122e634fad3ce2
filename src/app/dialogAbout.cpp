/*
 * Shows the about box: two pictures beside a column of plain-text labels, an HTML contact text
 * read from the program's resources, and OK and Find buttons. The constructor builds the widgets
 * and fills the labels once. showEvent fills them again each time the box appears, so the title
 * and version facts are read afresh from the built version info and the application title.
 */
#include "app/dialogAbout.h"

#include "ui/unitApplicationTitle.h"
#include "ui/unitUiResources.h"
#include "ui/unitUserPrompter.h"
#include "validation/unitVersionInfo.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

// Q_INIT_RESOURCE cannot be used inside a namespace, so it sits in this plain function. It
// registers the app resource so that :/app/About.html below can be opened.
static void InitAboutResources() {
    Q_INIT_RESOURCE(app);
}

TdlgAboutBox::TdlgAboutBox(QWidget* Parent) : QDialog(Parent) {
    InitAboutResources();
    setObjectName(QStringLiteral("dlgAboutBox"));
    auto* Layout = new QVBoxLayout(this);
    auto* Top = new QHBoxLayout();
    auto* Korvane = new QLabel(this);
    Korvane->setObjectName(QStringLiteral("ImageKorvane"));
    Korvane->setPixmap(ImageKorvane());
    Top->addWidget(Korvane, 0, Qt::AlignTop);
    auto* Labels = new QVBoxLayout();
    auto MakeLabel = [&](const char* Name) {
        auto* Label = new QLabel(this);
        Label->setObjectName(QString::fromLatin1(Name));
        Label->setTextFormat(Qt::PlainText);
        Labels->addWidget(Label);
        return Label;
    };
    FTitle = MakeLabel("lblTitle");
    QFont Bold = FTitle->font();
    Bold.setBold(true);
    Bold.setPointSize(Bold.pointSize() + 2);
    FTitle->setFont(Bold);
    FDataGroup = MakeLabel("lblDataGroup");
    FDescription = MakeLabel("lblDescription");
    FVersion = MakeLabel("lblVersion");
    FLegal = MakeLabel("lblLegalNotice");
    FOrganisation = MakeLabel("lblOrganisation");
    FBuild = MakeLabel("lblBuild");
    FFile = MakeLabel("lblFileName");
    Top->addLayout(Labels, 1);
    auto* Plyx = new QLabel(this);
    Plyx->setObjectName(QStringLiteral("ImagePlyx"));
    Plyx->setPixmap(ImagePlyx());
    Top->addWidget(Plyx, 0, Qt::AlignTop);
    Layout->addLayout(Top);
    auto* Contact = new QTextBrowser(this);
    Contact->setObjectName(QStringLiteral("reContact"));
    // With link following turned off, clicking a link in the contact text does not replace the
    // page shown in the browser.
    Contact->setOpenLinks(false);
    QFile Text(QStringLiteral(":/app/About.html"));
    // If the resource cannot be opened, the contact browser is simply left empty.
    if (Text.open(QIODevice::ReadOnly))
        Contact->setHtml(QString::fromUtf8(Text.readAll()));
    Contact->setMaximumHeight(130);
    Layout->addWidget(Contact);
    auto* Buttons = new QDialogButtonBox(this);
    auto* Ok = Buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    Ok->setObjectName(QStringLiteral("btnOK"));
    Ok->setDefault(true);
    auto* Find = Buttons->addButton(QStringLiteral("&Find..."), QDialogButtonBox::ActionRole);
    Find->setObjectName(QStringLiteral("btnFind"));
    Layout->addWidget(Buttons);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // Find reports the full path of the running executable through the user prompter.
    connect(Find, &QPushButton::clicked, this,
            [] { Prompter().Information(QCoreApplication::applicationFilePath()); });
    FillLabels();
}

void TdlgAboutBox::FillLabels() {
    const TVersionInfo Info = VersionInfoFunctions::GetBuiltVersionInfo();
    FTitle->setText(ApplicationTitle());
    setWindowTitle(QStringLiteral("About ") + ApplicationTitle());
    FDataGroup->setText(QString::fromStdString(Info.DataGroup));
    FDescription->setText(QString::fromStdString(Info.FileDescription));
    FVersion->setText(QStringLiteral("Version ") + QString::fromStdString(Info.FileVersion));
    FLegal->setText(QString::fromUtf8("Copyright © ") + QString::fromStdString(Info.LegalCopyright));
    FOrganisation->setText(QString::fromStdString(Info.CompanyName));
    // Each refill leaves the build label empty.
    FBuild->clear();
    FFile->setText(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
}

void TdlgAboutBox::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    FillLabels();
}

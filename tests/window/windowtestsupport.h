#pragma once

#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QVariant>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "desktop.h"
#include "testfolder.h"

namespace brellion {

// How long a window test waits for a check, whose script may be slow on a busy machine.
inline constexpr int CheckWait = 10000;

// A listing row with its line end.
inline std::string Row(const std::string& ip, const std::string& mac)
{
    return ListingRow(ip, mac) + "\n";
}

// The text a tooltip shows, read as QToolTip reads it: as rich text when it looks like markup.
inline QString ShownTip(const QVariant& tip)
{
    const QString text = tip.toString();
    if (!Qt::mightBeRichText(text))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// What every window test stands on: a fresh working folder and the program's parts made and
// connected as the program does.
class TWindowFixture : protected TTestFolder {
protected:
    void RemoveFolder()
    {
        desktop_.reset();
        watch_ = nullptr;
        form_ = nullptr;
        notices_ = nullptr;
        tray_ = nullptr;
        TTestFolder::RemoveFolder();
    }

    // The parts, not yet started; quit is the tray's Quit.
    void Make(std::function<void()> quit = [] {})
    {
        desktop_.reset();
        // Read as the program reads them, so that a test's settings reach the parts; the tests' own
        // network has no resolver to ask.
        TStartSettings settings = ReadStartSettings();
        settings.LookUpNames = false;
        TDesktopSettings desktop = ReadDesktopSettings();
        desktop.DevicesOpen = desktop.DevicesOpen && opensDevices_;
        desktop_ = std::make_unique<TDesktop>(std::make_unique<TCollector>(Folder(), std::move(settings)),
                                              std::move(desktop), std::move(quit));
        watch_ = &desktop_->Watch();
        form_ = &desktop_->Window();
        notices_ = &desktop_->Notices();
        // New devices are told at once, unless a test waits for their names.
        notices_->SetNameWait(std::chrono::milliseconds{0});
        tray_ = &desktop_->Tray();
    }

    // Starts as the program does and waits for the first check.
    void Start(
        bool background = false, std::function<void()> quit = [] {})
    {
        Make(std::move(quit));
        QSignalSpy finished(watch_, &TWatch::CheckFinished);
        desktop_->Start(background);
        QVERIFY(finished.wait(CheckWait));
    }

    void CheckNow()
    {
        QSignalSpy finished(watch_, &TWatch::CheckFinished);
        watch_->CheckNow();
        QVERIFY(finished.wait(CheckWait));
    }

    // A part of the window by its object name, or of the watch (its timer) or the notices (their actions).
    template <typename Widget>
    Widget* Part(const char* name) const
    {
        auto* part = form_->findChild<Widget*>(name);
        if (part == nullptr)
            part = watch_->findChild<Widget*>(name);
        if (part == nullptr)
            part = notices_->findChild<Widget*>(name);
        Q_ASSERT(part != nullptr);
        return part;
    }

    // Whether the Devices window opens at the start as the settings say; most tests look at the main
    // window alone, which the Devices window would cover and take the focus from.
    bool opensDevices_ = false;
    std::unique_ptr<TDesktop> desktop_;
    TWatch* watch_ = nullptr;
    TMainForm* form_ = nullptr;
    TNotifier* notices_ = nullptr;
    TTrayIcon* tray_ = nullptr;
};

}  // namespace brellion

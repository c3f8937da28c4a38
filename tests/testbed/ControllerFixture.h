// The controller tests' set-ups, each on the test window standing in for
// the main dialog (tests/testbed/ControllerTestDialog.h) and COM ports on
// ptys that the pty hub maps.
//
// ControllerFixture: dired.ini in a temporary current directory of the
// test's own; Start runs the controller's start-up as the main dialog
// does, Stop destroys it as the dialog's end does (torque off, port
// closed), and whatever a test leaves running is stopped after it.
//
// BareControllerFixture: a controller without its start-up, given the
// default keywords and the angles 0, 90 and -90 (the packets
// kStopPacket, kForwardPacket and kBackwardPacket below), speech not yet
// started, on a port the test opens itself.  A malloc spy watches task
// memory, so that every test also shows that no phrase text or event
// payload is left behind, and COM must be left uninitialised on the
// thread, as it was found.  SpeechBedFixture adds the stand-in recogniser.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "control/TrainController.h"
#include "servo/SerialPort.h"
#include "tests/testbed/ControllerTestDialog.h"
#include "tests/testbed/FakeRecognizerBed.h"
#include "tests/testbed/Fixtures.h"
#include "tests/testbed/PtyHub.h"
#include "tests/testbed/ServoWire.h"

// The box a port that cannot be opened brings: "COMポートの初期化に失敗しました".
inline constexpr wchar_t kPortFailedText[] =
    L"COM\x30DD\x30FC\x30C8\x306E\x521D\x671F\x5316\x306B\x5931\x6557\x3057\x307E"
    L"\x3057\x305F";

// The port failure box says that first, then what the port's status says.
inline std::wstring FirstLine(const std::wstring& text) {
    return text.substr(0, text.find(L'\n'));
}

class ControllerFixture : public ::testing::Test {
  protected:
    void TearDown() override {
        Stop();
        CloseComPort();
    }

    // Start-up's result: whether the port opened.
    BOOL Start(const std::wstring* pSettingsPath = nullptr) {
        BOOL bOpened = m_dialog.Start(pSettingsPath);
        m_pController = m_dialog.m_pController.get();
        return bOpened;
    }

    void Stop() {
        m_dialog.Stop();
        m_pController = nullptr;
    }

    CTempCurrentDir m_dir;
    CPtyHub m_hub;
    CControllerTestDialog m_dialog;
    CTrainController* m_pController = nullptr;
};

// What a bare controller sends for each command.
inline const std::string kStopPacket = PositionHex(0);
inline const std::string kForwardPacket = PositionHex(90);
inline const std::string kBackwardPacket = PositionHex(-90);

class BareControllerFixture : public ::testing::Test {
  protected:
    static constexpr int kPort = 9;

    void SetUp() override {
        ASSERT_TRUE(m_spy.IsInstalled());
        ASSERT_TRUE(m_hub.Map(kPort));
        ASSERT_EQ(OpenComPort(kPort, 115200, 8, NOPARITY, ONESTOPBIT), 0);
        m_pController = m_dialog.Create();
        m_dialog.SetDefaults();
    }

    void TearDown() override {
        DestroyController();
        CloseComPort();
        m_hub.Unmap(kPort);

        HRESULT hr = CoInitialize(nullptr);
        EXPECT_EQ(hr, S_OK) << "CoInitialize after release";
        if (SUCCEEDED(hr))
            CoUninitialize();
        EXPECT_EQ(m_spy.Live(), 0) << "task-memory blocks left";
    }

    // The destructor closes the port (torque off), releases speech and
    // frees the lists, as at the end of the program.
    void DestroyController() {
        m_dialog.Stop();
        m_pController = nullptr;
    }

    // What reached the port: `count` bytes, waited for up to `ms`; or
    // whatever came before the line was quiet for 300 ms.
    std::string PortBytes(size_t count, int ms = 5000) {
        return HexBytes(m_hub.Wait(kPort, count, ms));
    }
    std::string QuietPort() { return HexBytes(m_hub.Settle(kPort, 300)); }
    // The result box's text, in the ANSI code page.
    std::string Shown() const { return m_window.ResultText(); }

    CTaskMemorySpy m_spy;
    CControllerTestDialog m_dialog;
    CControllerTestWindow& m_window = m_dialog.m_window;
    CPtyHub m_hub;
    CTrainController* m_pController = nullptr;
};

// The same with the stand-in registered, its script empty; whatever the
// test did, nothing of it may be left alive at the end.
class SpeechBedFixture : public BareControllerFixture {
  protected:
    void SetUp() override {
        m_pBed = std::make_unique<CFakeRecognizerBed>();
        ASSERT_TRUE(m_pBed->IsReady());
        BareControllerFixture::SetUp();
    }

    void TearDown() override {
        BareControllerFixture::TearDown();
        EXPECT_EQ(m_pBed->Alive("objects"), 0) << m_pBed->Report();
        EXPECT_EQ(m_pBed->Alive("refs"), 0);
        EXPECT_TRUE(m_pBed->Bad().empty());
        m_pBed.reset();
    }

    std::unique_ptr<CFakeRecognizerBed> m_pBed;
};

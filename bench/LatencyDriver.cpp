// How long a command takes from its cause to the wire, on the real main
// dialog with the real controller, under Wine.
//
// The dialog runs modally on the main thread, exactly as in NGauge.exe; a
// second thread plays the user and the recogniser.  Each round it makes
//   v  a spoken command through the stand-in recogniser
//      (tests/testbed/fake-recognizer): the recognition queued in it, then WM_APP
//      posted to the dialog, the recogniser's notification;
//   b  a click: BM_CLICK posted to the 停止 radio button, which goes
//      through the platform's button control to the dialog;
//   i  a spoken command through a recognition context that costs nothing
//      (InstantRecognizer.h), so that the stand-in's own slowness is not
//      counted;
//   w  the dialog's part of a click: WM_COMMAND (BN_CLICKED from 停止)
//      posted to the dialog itself;
//   f  a bare write: one WriteFile of 10 bytes on the same port handle, the
//      platform's own cost of getting a packet out, for comparison.
// The spoken commands say 前進 and 後進 in turn, and each click is on 停止,
// so that every command changes the command in force.
//
// For each command it notes QueryPerformanceCounter just before the
// message is posted (or WriteFile called).  A Linux reader on the other
// side of COM1's pseudo-terminal notes when the packet's last byte arrives
// (scripts/bench.py); Wine's performance counter and the reader's clock are
// the same clock, which scripts/bench checks every run.
//
// Usage: bench_latency.exe ROUNDS.  Output on stdout, one line each:
//   freq F          the performance counter's frequency
//   voice 0|1       whether dictation started (the stand-in is registered)
//   K N QPC         command N of kind K (v, b, i, w, f above), in the
//                   order they were sent
//   s N TICKS       the stand-in's own cost of one call (SetInterest with
//                   nothing new to do), measured at round N
//   done            every round ran
//
// Not part of the program; scripts/bench builds and runs it.
#include <windows.h>
#include <sapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/InstantRecognizer.h"
#include "control/TrainController.h"
#include "framework/WinApp.h"
#include "res/resource.h"
#include "servo/SerialPort.h"
#include "servo/ServoPackets.h"
#include "ui/NGaugeDlg.h"

namespace {

// Sent by the bench thread: queue the next recognition (wParam: the round;
// lParam: kStandIn or kInstant, where).
constexpr UINT kPrimeMessage = WM_APP + 1;
enum { kStandIn, kInstant };
// Where the stand-in's own notifications go (and are dropped): the bench
// posts WM_APP itself, so that it knows the moment of the notification.
constexpr UINT kSinkMessage = WM_APP + 2;

// The gap between two commands, so that each starts from an idle dialog
// and the reader on the Linux side has taken the last packet.
constexpr DWORD kGapMs = 2;
// The stand-in keeps a log of every call; a fresh recogniser object clears
// it, so its cost does not grow over the run.
constexpr int kLogResetRounds = 10;
// The floor's packet: any 10 bytes would do; a position packet that no
// command of the run sends tells its bytes apart on the wire.
constexpr int kFloorAngle = 45;

// The stand-in's script is UTF-8.
const char kPhraseForward[] = "phrase \xE5\x89\x8D\xE9\x80\xB2";  // 前進
const char kPhraseBackward[] = "phrase \xE5\xBE\x8C\xE9\x80\xB2"; // 後進
const WCHAR kTextForward[] = L"\u524D\u9032";                     // 前進
const WCHAR kTextBackward[] = L"\u5F8C\u9032";                    // 後進

struct Record {
    char kind;
    int index;
    LONGLONG ticks;
};

LONGLONG Now() {
    LARGE_INTEGER li;
    QueryPerformanceCounter(&li);
    return li.QuadPart;
}

class CBenchDlg : public CNGaugeDlg {
  public:
    CBenchDlg(int nRounds) : m_nRounds(nRounds) {
        m_hHandled = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        m_records.reserve(static_cast<size_t>(nRounds) * 5 + nRounds / kLogResetRounds + 1);
        m_pInstant = new CInstantContext;
        *&m_cpInstant = m_pInstant;
    }
    ~CBenchDlg() override { CloseHandle(m_hHandled); }

    BOOL OnInitDialog() override {
        BOOL bFocus = CNGaugeDlg::OnInitDialog();
        char szScript[MAX_PATH];
        DWORD cch = GetEnvironmentVariableA("NGAUGE_FAKE_RECOGNIZER", szScript, sizeof szScript);
        if (cch > 0 && cch < sizeof szScript)
            m_strScript = szScript;
        m_bVoice = m_pController && m_pController->m_cpGrammar && !m_strScript.empty() &&
                   IsWindowEnabled(GetDlgItem(m_hWnd, IDC_RESULT));
        if (m_bVoice) {
            m_pController->m_cpRecoCtxt->SetNotifyWindowMessage(m_hWnd, kSinkMessage, 0, 0);
            m_cpStandIn = m_pController->m_cpRecoCtxt;
        }
        if (g_hComm == INVALID_HANDLE_VALUE) {
            std::fprintf(stderr, "bench_latency: COM1 did not open\n");
            EndDialog(IDABORT);
            return bFocus;
        }
        m_hThread = CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr);
        return bFocus;
    }

    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override {
        if (message == kSinkMessage) {
            *pResult = 0;
            return TRUE;
        }
        if (message == kPrimeMessage) {
            *pResult = lParam == kInstant ? PrimeInstant(static_cast<int>(wParam))
                                          : PrimeStandIn(static_cast<int>(wParam));
            return TRUE;
        }
        BOOL bHandled = CNGaugeDlg::OnWndMsg(message, wParam, lParam, pResult);
        // The handler has returned: the packet is written, whatever came
        // after it is done too, and the next command may go.
        if (message == WM_APP ||
            (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_STOP))
            SetEvent(m_hHandled);
        return bHandled;
    }

    BOOL DestroyWindow() override {
        // The stand-in must be let go before the controller's shut-down
        // uninitialises COM, which may unload it.
        if (m_pController)
            m_pController->m_cpRecoCtxt = m_cpStandIn;
        m_cpStandIn.Release();
        m_cpInstant.Release();
        return CNGaugeDlg::DestroyWindow();
    }

    void Print() const {
        LARGE_INTEGER freq;
        QueryPerformanceFrequency(&freq);
        std::printf("freq %lld\nvoice %d\n", static_cast<long long>(freq.QuadPart),
                    m_bVoice ? 1 : 0);
        for (const Record& r : m_records)
            std::printf("%c %d %lld\n", r.kind, r.index, static_cast<long long>(r.ticks));
        if (m_bDone)
            std::printf("done\n");
        std::fflush(stdout);
    }

    HANDLE m_hThread = nullptr;

  private:
    // On the dialog's thread, as the program's own calls into it are: make
    // the stand-in read the line just appended and queue the recognition,
    // as a recogniser has its result queued before it notifies.
    LRESULT PrimeStandIn(int nRound) {
        const ULONGLONG kInterest = SPFEI(SPEI_RECOGNITION);
        m_pController->m_cpRecoCtxt = m_cpStandIn;
        if (nRound % kLogResetRounds == 0) {
            ISpRecognizer* pFresh = nullptr;
            if (SUCCEEDED(CoCreateInstance(__uuidof(SpInprocRecognizer), nullptr, CLSCTX_ALL,
                                           __uuidof(ISpRecognizer),
                                           reinterpret_cast<void**>(&pFresh))))
                pFresh->Release();
        }
        m_pController->m_cpRecoCtxt->SetInterest(kInterest, kInterest);
        if (nRound % kLogResetRounds == 1) {
            // A call with nothing new to read: what each call into the
            // stand-in costs by itself.
            LONGLONG t0 = Now();
            m_pController->m_cpRecoCtxt->SetInterest(kInterest, kInterest);
            m_records.push_back({'s', nRound, Now() - t0});
        }
        return 0;
    }

    LRESULT PrimeInstant(int nRound) {
        m_pController->m_cpRecoCtxt = m_cpInstant;
        m_pInstant->Queue(nRound % 2 ? kTextBackward : kTextForward);
        return 0;
    }

    bool AppendScript(const char* pszLine) const {
        FILE* f = std::fopen(m_strScript.c_str(), "ab");
        if (!f)
            return false;
        std::fprintf(f, "%s\n", pszLine);
        return std::fclose(f) == 0;
    }

    // Posts a message and waits until the dialog has handled it.
    bool PostAndWait(char kind, int nIndex, HWND hWnd, UINT message, WPARAM wParam = 0,
                     LPARAM lParam = 0) {
        ResetEvent(m_hHandled);
        LONGLONG t = Now();
        if (!PostMessageW(hWnd, message, wParam, lParam))
            return false;
        m_records.push_back({kind, nIndex, t});
        return WaitForSingleObject(m_hHandled, 5000) == WAIT_OBJECT_0;
    }

    void Run() {
        // Let start-up finish (the dialog shown, the first packets out).
        Sleep(300);
        HWND hStop = GetDlgItem(m_hWnd, IDC_STOP);
        unsigned char floorPacket[kPositionPacketSize];
        BuildPositionPacket(floorPacket, kFloorAngle);
        bool bOk = true;
        for (int i = 0; i < m_nRounds && bOk; i++) {
            if (m_bVoice) {
                bOk = AppendScript(i % 2 ? kPhraseBackward : kPhraseForward);
                SendMessageW(m_hWnd, kPrimeMessage, i, kStandIn);
                bOk = bOk && PostAndWait('v', i, m_hWnd, WM_APP);
                Sleep(kGapMs);
            }
            bOk = bOk && PostAndWait('b', i, hStop, BM_CLICK);
            Sleep(kGapMs);

            SendMessageW(m_hWnd, kPrimeMessage, i, kInstant);
            bOk = bOk && PostAndWait('i', i, m_hWnd, WM_APP);
            Sleep(kGapMs);
            bOk = bOk && PostAndWait('w', i, m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_STOP, BN_CLICKED),
                                     reinterpret_cast<LPARAM>(hStop));
            Sleep(kGapMs);

            // The floor: the same handle, from this thread, while the
            // dialog's thread sits idle in its loop.
            DWORD cb;
            LONGLONG t = Now();
            WriteFile(g_hComm, floorPacket, sizeof floorPacket, &cb, nullptr);
            m_records.push_back({'f', i, t});
            Sleep(kGapMs);
        }
        m_bDone = bOk;
        PostMessageW(m_hWnd, WM_COMMAND, IDCANCEL, 0);
    }

    static DWORD WINAPI ThreadProc(void* pv) {
        static_cast<CBenchDlg*>(pv)->Run();
        return 0;
    }

    int m_nRounds;
    HANDLE m_hHandled;
    std::string m_strScript;
    bool m_bVoice = false;
    bool m_bDone = false;
    std::vector<Record> m_records;
    CComPtr<ISpRecoContext> m_cpStandIn;
    CComPtr<ISpRecoContext> m_cpInstant;
    CInstantContext* m_pInstant; // m_cpInstant's object
};

} // namespace

int main(int argc, char** argv) {
    int nRounds = argc > 1 ? std::atoi(argv[1]) : 1000;
    if (nRounds < 1) {
        std::fprintf(stderr, "usage: bench_latency.exe ROUNDS\n");
        return 2;
    }
    CWinApp app(L"NGauge");
    CBenchDlg dlg(nRounds);
    app.m_pMainWnd = &dlg;
    INT_PTR nResult = dlg.DoModal();
    app.m_pMainWnd = nullptr;
    if (dlg.m_hThread) {
        WaitForSingleObject(dlg.m_hThread, INFINITE);
        CloseHandle(dlg.m_hThread);
    }
    dlg.Print();
    return nResult == IDABORT ? 1 : 0;
}

// NGauge.exe's resources as Windows reads them: the Japanese text of the
// strings and templates (UTF-16 in the compiled file), the templates'
// geometry and styles, the port list data, the icon, the version block and
// the language of every resource.
//
// The executable is loaded as a data file, so what is checked is exactly
// what ships.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "framework/DlgInit.h"
#include "res/resource.h"

#ifndef NGAUGE_EXE_PATH
#error "NGAUGE_EXE_PATH must name the NGauge.exe to read"
#endif

namespace {

// The program as built, or another copy of it named by NGAUGE_EXE_UNDER_TEST
// (the package test reads the one in the zip).
const char* ExePath() {
    const char* psz = getenv("NGAUGE_EXE_UNDER_TEST");
    return psz && *psz ? psz : NGAUGE_EXE_PATH;
}

const DWORD kStyleDialogMain =
    DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU;
const DWORD kStyleDialogAbout = DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;
const DWORD kChild = WS_CHILD | WS_VISIBLE;

// "ＭＳ Ｐゴシック"
const std::wstring kFontName = L"\xFF2D\xFF33 \xFF30\x30B4\x30B7\x30C3\x30AF";

struct Control {
    WORD nID;
    std::wstring cls; // upper case; ordinal classes by name
    DWORD dwStyle;
    std::wstring text; // "#n" for an ordinal (an icon)
    short x, y, cx, cy;
    bool operator==(const Control&) const = default;
};

struct Dialog {
    DWORD dwStyle = 0, dwExStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    std::wstring caption, font;
    WORD nPointSize = 0;
    std::vector<Control> controls;
};

void PrintTo(const Control& c, std::ostream* os) {
    *os << "{id " << c.nID << ", style 0x" << std::hex << c.dwStyle << std::dec << ", " << c.x
        << "," << c.y << "," << c.cx << "," << c.cy << ", text of " << c.text.size() << " chars}";
}

// Reads a DLGTEMPLATEEX, with bounds checks that fail the test instead of
// reading past the resource.
class CTemplateReader {
  public:
    CTemplateReader(const void* p, size_t cb)
        : m_p(static_cast<const unsigned char*>(p)), m_cb(cb) {}

    bool Ok() const { return m_bOk; }

    template <class T> T Get() {
        T v{};
        if (m_pos + sizeof(T) > m_cb) {
            m_bOk = false;
            return v;
        }
        std::memcpy(&v, m_p + m_pos, sizeof(T));
        m_pos += sizeof(T);
        return v;
    }
    std::wstring String() {
        std::wstring s;
        for (WCHAR ch; m_bOk && (ch = Get<WCHAR>()) != 0;)
            s += ch;
        return s;
    }
    // A name or ordinal field: 0 (none), 0xFFFF then an ordinal, or text.
    std::wstring NameOrOrdinal() {
        WORD first = Get<WORD>();
        if (first == 0)
            return L"";
        if (first == 0xFFFF)
            return L"#" + std::to_wstring(Get<WORD>());
        m_pos -= 2;
        return String();
    }
    void AlignDword() { m_pos = (m_pos + 3) & ~size_t(3); }

  private:
    const unsigned char* m_p;
    size_t m_cb;
    size_t m_pos = 0;
    bool m_bOk = true;
};

std::wstring ClassName(std::wstring cls) {
    static const std::map<std::wstring, std::wstring> kOrdinals = {
        {L"#128", L"BUTTON"},  {L"#129", L"EDIT"},      {L"#130", L"STATIC"},
        {L"#131", L"LISTBOX"}, {L"#132", L"SCROLLBAR"}, {L"#133", L"COMBOBOX"}};
    auto it = kOrdinals.find(cls);
    if (it != kOrdinals.end())
        return it->second;
    for (WCHAR& ch : cls)
        ch = static_cast<WCHAR>(towupper(ch));
    return cls;
}

class Resources : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_hModule = LoadLibraryExA(ExePath(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    }
    static void TearDownTestSuite() {
        if (s_hModule)
            FreeLibrary(s_hModule);
    }
    void SetUp() override { ASSERT_NE(s_hModule, nullptr) << ExePath(); }

    static std::string Data(const WCHAR* pszType, UINT nID) {
        HRSRC hRes = FindResourceW(s_hModule, MAKEINTRESOURCEW(nID), pszType);
        if (!hRes)
            return std::string();
        const void* p = LockResource(LoadResource(s_hModule, hRes));
        return std::string(static_cast<const char*>(p), SizeofResource(s_hModule, hRes));
    }

    static std::wstring String(UINT nID) {
        WCHAR sz[256] = {};
        LoadStringW(s_hModule, nID, sz, 256);
        return sz;
    }

    static Dialog ReadDialog(UINT nID) {
        std::string data = Data(MAKEINTRESOURCEW(5), nID); // RT_DIALOG
        Dialog d;
        CTemplateReader r(data.data(), data.size());
        EXPECT_EQ(r.Get<WORD>(), 1); // DLGTEMPLATEEX
        EXPECT_EQ(r.Get<WORD>(), 0xFFFF);
        r.Get<DWORD>(); // help ID
        d.dwExStyle = r.Get<DWORD>();
        d.dwStyle = r.Get<DWORD>();
        WORD nItems = r.Get<WORD>();
        d.x = r.Get<short>();
        d.y = r.Get<short>();
        d.cx = r.Get<short>();
        d.cy = r.Get<short>();
        EXPECT_EQ(r.NameOrOrdinal(), L""); // menu
        EXPECT_EQ(r.NameOrOrdinal(), L""); // window class
        d.caption = r.String();
        if (d.dwStyle & DS_SETFONT) {
            d.nPointSize = r.Get<WORD>();
            r.Get<WORD>(); // weight
            r.Get<BYTE>(); // italic
            r.Get<BYTE>(); // character set
            d.font = r.String();
        }
        for (WORD i = 0; i < nItems && r.Ok(); i++) {
            r.AlignDword();
            Control c;
            r.Get<DWORD>(); // help ID
            EXPECT_EQ(r.Get<DWORD>(), 0u) << "extended style of control " << i;
            c.dwStyle = r.Get<DWORD>();
            c.x = r.Get<short>();
            c.y = r.Get<short>();
            c.cx = r.Get<short>();
            c.cy = r.Get<short>();
            c.nID = LOWORD(r.Get<DWORD>());
            c.cls = ClassName(r.NameOrOrdinal());
            c.text = r.NameOrOrdinal();
            WORD cbExtra = r.Get<WORD>();
            for (WORD j = 0; j < cbExtra; j++)
                r.Get<BYTE>();
            d.controls.push_back(c);
        }
        EXPECT_TRUE(r.Ok()) << "template " << nID << " ends early";
        return d;
    }

    static HMODULE s_hModule;
};

HMODULE Resources::s_hModule = nullptr;

TEST_F(Resources, StringsHoldTheirJapaneseText) {
    // Spelt out as code points: "Sorvel のﾊﾞｰｼﾞｮﾝ情報(&A)..." with its
    // half-width katakana, and "COMポートの初期化に失敗しました".
    EXPECT_EQ(String(IDS_ABOUTBOX), L"Sorvel \x306E\xFF8A\xFF9E\xFF70\xFF7C\xFF9E\xFF6E\xFF9D"
                                    L"\x60C5\x5831(&A)...");
    // The voice status texts the user reads most, and a code in the last.
    EXPECT_EQ(String(IDS_VOICE_READY), L"音声認識が可能です");
    EXPECT_EQ(String(IDS_VOICE_HEARING), L"聞き取り中…");
    EXPECT_EQ(String(IDS_VOICE_NOT_HEARD), L"聞き取れませんでした");
    EXPECT_NE(String(IDS_VOICE_START_ERROR).find(L"%1"), std::wstring::npos);
    EXPECT_NE(String(IDS_LISTEN_NOT_STORED).find(L"dired.ini"), std::wstring::npos);
    // The boxes about dired.ini and the torque off, each its own text.
    EXPECT_EQ(String(IDS_SETTINGS_HELD_AT_START).rfind(L"dired.ini をほかのプログラムが", 0), 0u);
    EXPECT_EQ(String(IDS_STORE_READ_ONLY).rfind(L"dired.ini は読み取り専用", 0), 0u);
    EXPECT_NE(String(IDS_TORQUE_OFF_FAILED).find(L"トルク"), std::wstring::npos);
    // The port status names the port in each reason.
    EXPECT_EQ(String(IDS_PORT_WRITE_FAILED), L"%1 のサーボに送れませんでした");
    for (UINT nID : {IDS_PORT_OPEN_FAILED, IDS_PORT_MISSING, IDS_PORT_WRITE_FAILED})
        EXPECT_EQ(String(nID).find(L"%1"), 0u) << nID;
    EXPECT_NE(String(IDS_PORT_LIST).find(L"%1"), std::wstring::npos);
    EXPECT_EQ(String(IDS_COM_INIT_FAILED), L"COM\x30DD\x30FC\x30C8\x306E\x521D\x671F\x5316"
                                           L"\x306B\x5931\x6557\x3057\x307E\x3057\x305F");
}

TEST_F(Resources, MainDialogTemplate) {
    Dialog d = ReadDialog(IDD_MAIN);
    EXPECT_EQ(d.dwStyle, kStyleDialogMain);
    EXPECT_EQ(d.dwExStyle, DWORD(WS_EX_APPWINDOW));
    EXPECT_EQ(std::vector<short>({d.x, d.y, d.cx, d.cy}), std::vector<short>({0, 0, 203, 129}));
    EXPECT_EQ(d.caption, L"Nゲージコントロール");
    EXPECT_EQ(d.font, kFontName);
    EXPECT_EQ(d.nPointSize, 9);

    const WORD kNone = 0xFFFF;
    std::vector<Control> expected = {
        {IDCANCEL, L"BUTTON", kChild | WS_TABSTOP | BS_PUSHBUTTON, L"終了", 146, 108, 50, 14},
        // Wide enough for Wine's stand-in for ＭＳ Ｐゴシック at 150 %.
        {kNone, L"STATIC", kChild | WS_GROUP | SS_LEFT, L"COMポート", 60, 7, 45, 12},
        {IDC_COMPORT, L"COMBOBOX", kChild | CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP, L"", 115, 7, 47,
         86},
        // 停止 is a tab stop, so that the keyboard reaches the command
        // buttons; the group's other buttons are reached with the arrows.
        {IDC_STOP, L"BUTTON", kChild | BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, L"停止", 34, 74,
         34, 11},
        {IDC_FORWARD, L"BUTTON", kChild | BS_AUTORADIOBUTTON, L"前進", 87, 74, 34, 11},
        {IDC_BACKWARD, L"BUTTON", kChild | BS_AUTORADIOBUTTON, L"後進", 140, 74, 34, 11},
        {IDC_RESULT, L"EDIT", kChild | WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP | WS_DISABLED, L"",
         29, 46, 144, 14},
        {IDC_VOICE_READY, L"STATIC", WS_CHILD | WS_GROUP | SS_LEFT, L"音声認識が可能です", 29, 29,
         66, 9},
        // The listening switch, after the controls above and in the free
        // space under the command buttons; disabled until dictation runs.
        {IDC_LISTEN, L"BUTTON", kChild | BS_AUTOCHECKBOX | WS_TABSTOP | WS_DISABLED,
         L"音声で操作する(&V)", 29, 92, 110, 10},
        // Why the port does not work, in the free space left of 終了;
        // hidden while it works.
        {IDC_PORT_STATUS, L"STATIC", WS_CHILD | SS_LEFT | SS_NOPREFIX, L"", 7, 104, 136, 20},
    };
    EXPECT_EQ(d.controls, expected);
}

TEST_F(Resources, AboutBoxTemplate) {
    Dialog d = ReadDialog(IDD_ABOUTBOX);
    EXPECT_EQ(d.dwStyle, kStyleDialogAbout);
    EXPECT_EQ(d.dwExStyle, 0u);
    EXPECT_EQ(std::vector<short>({d.x, d.y, d.cx, d.cy}), std::vector<short>({0, 0, 235, 55}));
    EXPECT_EQ(d.caption, L"Sorvelのﾊﾞｰｼﾞｮﾝ情報");
    EXPECT_EQ(d.font, kFontName);
    EXPECT_EQ(d.nPointSize, 9);

    ASSERT_EQ(d.controls.size(), 4u);
    // The notice's text is ours to choose; it only has to be there.
    EXPECT_FALSE(d.controls[2].text.empty());
    d.controls[2].text.clear();
    const WORD kNone = 0xFFFF;
    std::vector<Control> expected = {
        {kNone, L"STATIC", kChild | SS_ICON, L"#128", 11, 17, 20, 20},
        {kNone, L"STATIC", kChild | SS_NOPREFIX | WS_GROUP, L"Sorvel Version 1.0", 40, 10, 119, 8},
        {kNone, L"STATIC", kChild | WS_GROUP, L"", 40, 25, 130, 8},
        {IDOK, L"BUTTON", kChild | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, L"OK", 178, 7, 50, 14},
    };
    EXPECT_EQ(d.controls, expected);
}

// The settings dialog: its caption and the main dialog's font, and the
// controls whose IDs are fixed, each of the kind and text it must be (the
// layout and the labels are the dialog's own).
TEST_F(Resources, SettingsDialogTemplate) {
    Dialog d = ReadDialog(IDD_SETTINGS);
    EXPECT_EQ(d.dwStyle, kStyleDialogAbout);
    EXPECT_EQ(std::vector<short>({d.x, d.y}), std::vector<short>({0, 0})); // centred on its owner
    EXPECT_EQ(d.caption, L"設定");
    EXPECT_EQ(d.font, kFontName);
    EXPECT_EQ(d.nPointSize, 9);
    EXPECT_EQ(String(IDS_SETTINGS), L"設定(&O)...");

    struct Fixed {
        WORD nID;
        const wchar_t* cls;
        const wchar_t* text; // null: any
    };
    const Fixed kFixed[] = {
        {IDC_SETTINGS_STOP_WORDS, L"EDIT", L""},
        {IDC_SETTINGS_FORWARD_WORDS, L"EDIT", L""},
        {IDC_SETTINGS_BACKWARD_WORDS, L"EDIT", L""},
        {IDC_SETTINGS_STOP_ANGLE, L"EDIT", L""},
        {IDC_SETTINGS_FORWARD_ANGLE, L"EDIT", L""},
        {IDC_SETTINGS_BACKWARD_ANGLE, L"EDIT", L""},
        {IDC_SETTINGS_STOP_TRY, L"BUTTON", L"試す"},
        {IDC_SETTINGS_FORWARD_TRY, L"BUTTON", L"試す"},
        {IDC_SETTINGS_BACKWARD_TRY, L"BUTTON", L"試す"},
        {IDC_SETTINGS_PHRASE, L"EDIT", L""},
        {IDC_SETTINGS_VERDICT, L"STATIC", nullptr},
        {IDC_SETTINGS_WHOLE, L"BUTTON", L"語全体で一致"},
        {IDC_SETTINGS_CALL, L"EDIT", L""},
        {IDC_SETTINGS_RECOMMENDED, L"BUTTON", L"おすすめ"},
        {IDC_SETTINGS_SHORTENED, L"STATIC", L""},
        {IDOK, L"BUTTON", L"保存"},
        {IDCANCEL, L"BUTTON", L"キャンセル"},
    };
    for (const Fixed& f : kFixed) {
        int cFound = 0;
        for (size_t i = 0; i < d.controls.size(); i++) {
            const Control& c = d.controls[i];
            if (c.nID != f.nID)
                continue;
            cFound++;
            EXPECT_EQ(c.cls, f.cls) << f.nID;
            if (f.text) {
                EXPECT_EQ(c.text, f.text) << f.nID;
            }
            // Every angle has its up-down control right after it, which
            // takes it as its buddy and sets its number.
            if (f.nID >= IDC_SETTINGS_STOP_ANGLE && f.nID <= IDC_SETTINGS_BACKWARD_ANGLE) {
                ASSERT_LT(i + 1, d.controls.size());
                const Control& spin = d.controls[i + 1];
                EXPECT_EQ(spin.cls, L"MSCTLS_UPDOWN32") << f.nID;
                EXPECT_EQ(spin.dwStyle & (UDS_AUTOBUDDY | UDS_SETBUDDYINT),
                          DWORD(UDS_AUTOBUDDY | UDS_SETBUDDYINT))
                    << f.nID;
            }
        }
        EXPECT_EQ(cFound, 1) << f.nID;
    }
}

TEST_F(Resources, PortListDataNamesComZeroToTwentyThenBlank) {
    std::string data = Data(MAKEINTRESOURCEW(kDlgInitResourceType), IDD_MAIN);
    std::string expected;
    auto add = [&](const std::string& text) {
        WORD nID = IDC_COMPORT, nMsg = 0x0403;
        DWORD cb = static_cast<DWORD>(text.size() + 1);
        expected.append(reinterpret_cast<const char*>(&nID), 2);
        expected.append(reinterpret_cast<const char*>(&nMsg), 2);
        expected.append(reinterpret_cast<const char*>(&cb), 4);
        expected.append(text.c_str(), text.size() + 1);
    };
    for (int i = 0; i <= 20; i++)
        add("COM" + std::to_string(i));
    add("");
    expected.append(2, '\0');
    EXPECT_EQ(data, expected);
}

TEST_F(Resources, IconHasA32And16PixelImageOf16Colours) {
    std::string group = Data(MAKEINTRESOURCEW(14), IDR_MAINFRAME); // RT_GROUP_ICON
    ASSERT_EQ(group.size(), 6u + 2 * 14);
    WORD header[3];
    std::memcpy(header, group.data(), 6);
    EXPECT_EQ(header[1], 1); // icons, not cursors
    ASSERT_EQ(header[2], 2);
    const int kSizes[] = {32, 16};
    for (int i = 0; i < 2; i++) {
        const unsigned char* e = reinterpret_cast<const unsigned char*>(group.data()) + 6 + 14 * i;
        EXPECT_EQ(e[0], kSizes[i]);
        EXPECT_EQ(e[1], kSizes[i]);
        EXPECT_EQ(e[2], 16); // colours
        WORD nBitCount, nID;
        std::memcpy(&nBitCount, e + 6, 2);
        std::memcpy(&nID, e + 12, 2);
        EXPECT_EQ(nBitCount, 4);
        // The image itself is a 4-bit bitmap of that size (height doubled
        // for the mask).
        std::string image = Data(MAKEINTRESOURCEW(3), nID); // RT_ICON
        ASSERT_GE(image.size(), sizeof(BITMAPINFOHEADER));
        BITMAPINFOHEADER bih;
        std::memcpy(&bih, image.data(), sizeof bih);
        EXPECT_EQ(bih.biWidth, kSizes[i]);
        EXPECT_EQ(bih.biHeight, 2 * kSizes[i]);
        EXPECT_EQ(bih.biBitCount, 4);
    }
}

TEST_F(Resources, VersionBlock) {
    std::string block = Data(MAKEINTRESOURCEW(16), 1); // RT_VERSION
    ASSERT_FALSE(block.empty());
    VS_FIXEDFILEINFO* pInfo = nullptr;
    UINT cb = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&pInfo), &cb));
    EXPECT_EQ(pInfo->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(pInfo->dwFileVersionLS, 0x00000001u);
    EXPECT_EQ(pInfo->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(pInfo->dwProductVersionLS, 0x00000001u);

    auto value = [&](const std::wstring& name) -> std::wstring {
        WCHAR* psz = nullptr;
        UINT n = 0;
        std::wstring path = L"\\StringFileInfo\\041104b0\\" + name;
        if (!VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&psz), &n))
            return L"(none)";
        return psz;
    };
    EXPECT_EQ(value(L"FileVersion"), L"1, 0, 0, 1");
    EXPECT_EQ(value(L"ProductVersion"), L"1, 0, 0, 1");
    EXPECT_EQ(value(L"InternalName"), L"Sorvel");
    EXPECT_EQ(value(L"CompanyName"), L"(none)");

    DWORD* pTranslation = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&pTranslation), &cb));
    ASSERT_GE(cb, 4u);
    EXPECT_EQ(LOWORD(*pTranslation), 0x0411);
    EXPECT_EQ(HIWORD(*pTranslation), 1200);
}

// Every resource of the program is in Japanese, and only in Japanese.
TEST_F(Resources, EveryResourceIsJapanese) {
    std::map<std::wstring, std::vector<WORD>> languages;
    // Enumerated by type, name and language.
    struct Walk {
        static BOOL CALLBACK Language(HMODULE, LPCWSTR pszType, LPCWSTR pszName, WORD wLang,
                                      LONG_PTR lParam) {
            auto* pMap = reinterpret_cast<std::map<std::wstring, std::vector<WORD>>*>(lParam);
            std::wstring key = std::to_wstring(reinterpret_cast<ULONG_PTR>(pszType)) + L"/" +
                               std::to_wstring(reinterpret_cast<ULONG_PTR>(pszName));
            (*pMap)[key].push_back(wLang);
            return TRUE;
        }
        static BOOL CALLBACK Name(HMODULE hModule, LPCWSTR pszType, LPWSTR pszName,
                                  LONG_PTR lParam) {
            return EnumResourceLanguagesW(hModule, pszType, pszName, Language, lParam);
        }
        static BOOL CALLBACK Type(HMODULE hModule, LPWSTR pszType, LONG_PTR lParam) {
            return EnumResourceNamesW(hModule, pszType, Name, lParam);
        }
    };
    EnumResourceTypesW(s_hModule, Walk::Type, reinterpret_cast<LONG_PTR>(&languages));

    // RT_ICON 1 and 2, RT_DIALOG 100, 102 and 104, RT_STRING blocks 7 to 18
    // (strings 96 to 127, the voice texts and further messages from 140 to
    // 207, the port status from 208 to 223, the settings file's restored and
    // mixed texts from 224 to 239, from 240, the port's further texts from
    // 256, and why a store failed from 270), RT_GROUP_ICON 128,
    // RT_VERSION 1, the port list data and RT_MANIFEST 1.
    std::map<std::wstring, std::vector<WORD>> expected = {
        {L"3/1", {0x0411}},   {L"3/2", {0x0411}},    {L"5/100", {0x0411}}, {L"5/102", {0x0411}},
        {L"5/104", {0x0411}}, {L"6/7", {0x0411}},    {L"6/8", {0x0411}},   {L"6/9", {0x0411}},
        {L"6/10", {0x0411}},  {L"6/11", {0x0411}},   {L"6/12", {0x0411}},  {L"6/13", {0x0411}},
        {L"6/14", {0x0411}},  {L"6/15", {0x0411}},   {L"6/16", {0x0411}},  {L"6/17", {0x0411}},
        {L"6/18", {0x0411}},  {L"14/128", {0x0411}}, {L"16/1", {0x0411}},  {L"240/102", {0x0411}},
        {L"24/1", {0x0411}},
    };
    EXPECT_EQ(languages, expected);
}

// The application manifest names the executable's own processor, asks for
// common controls 6 (visual styles), per-monitor DPI awareness (version 2,
// with version 1 for Windows 8.1), Windows 7 to 11 and the invoker's rights;
// and the loader takes it: an activation context made from NGauge.exe's
// manifest gives common controls 6, where this test program, which has
// none, gets the old ones.
TEST_F(Resources, ManifestAsksForStylesAndDpiAndTheLoaderTakesIt) {
    HRSRC hRes = FindResourceW(s_hModule, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(hRes, nullptr);
    const char* p = static_cast<const char*>(LockResource(LoadResource(s_hModule, hRes)));
    ASSERT_NE(p, nullptr);
    std::string xml(p, SizeofResource(s_hModule, hRes));
    // This test is built for the same processor as the NGauge.exe it reads.
#ifdef _WIN64
    const char kOwnIdentity[] = "name=\"Sorvel.NGauge\" version=\"1.0.0.1\" "
                                "processorArchitecture=\"amd64\"/>";
#else
    const char kOwnIdentity[] = "name=\"Sorvel.NGauge\" version=\"1.0.0.1\" "
                                "processorArchitecture=\"x86\"/>";
#endif
    EXPECT_NE(xml.find(kOwnIdentity), std::string::npos) << kOwnIdentity;
    const char* kNeeded[] = {
        "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
        "publicKeyToken=\"6595b64144ccf1df\"",
        "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>",
        "<supportedOS Id=\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"/>", // 7
        "<supportedOS Id=\"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}\"/>", // 8
        "<supportedOS Id=\"{1f676c76-80e1-4239-95bb-83d0f6d0da78}\"/>", // 8.1
        "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>", // 10, 11
        "<dpiAware "
        "xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true/pm</dpiAware>",
        "<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
        "PerMonitorV2</dpiAwareness>",
    };
    for (const char* psz : kNeeded)
        EXPECT_NE(xml.find(psz), std::string::npos) << psz;

    // Wine's comctl32 gives version 5.81 either way; what tells the two
    // apart is where the loader takes it from: the side-by-side folder of
    // common controls 6, or the system folder.
    auto comctlPath = [] {
        HMODULE hComctl = LoadLibraryW(L"comctl32.dll");
        char szPath[MAX_PATH] = {};
        if (hComctl) {
            GetModuleFileNameA(hComctl, szPath, MAX_PATH);
            FreeLibrary(hComctl);
        }
        std::string path = szPath;
        for (char& c : path)
            c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        return path;
    };
    const char kCommonControls6[] = "microsoft.windows.common-controls_6595b64144ccf1df_6.";
    EXPECT_EQ(comctlPath().find(kCommonControls6), std::string::npos)
        << "this test program should have no manifest";

    ACTCTXA ctx = {};
    ctx.cbSize = sizeof ctx;
    ctx.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    ctx.lpSource = ExePath();
    ctx.lpResourceName = MAKEINTRESOURCEA(1);
    HANDLE hCtx = CreateActCtxA(&ctx);
    ASSERT_NE(hCtx, INVALID_HANDLE_VALUE) << "the loader refused the manifest: " << GetLastError();
    ULONG_PTR cookie = 0;
    ASSERT_TRUE(ActivateActCtx(hCtx, &cookie));
    EXPECT_NE(comctlPath().find(kCommonControls6), std::string::npos) << comctlPath();
    DeactivateActCtx(0, cookie);
    ReleaseActCtx(hCtx);
}

// The access letter of a menu text: the character after a single '&',
// upper case; 0 for none.
wchar_t AccessLetter(const std::wstring& text) {
    for (size_t i = 0; i + 1 < text.size(); i++) {
        if (text[i] != L'&')
            continue;
        if (text[i + 1] == L'&') {
            i++; // "&&" is a plain '&'
            continue;
        }
        return static_cast<wchar_t>(towupper(text[i + 1]));
    }
    return 0;
}

// Alt+Space, then a letter, chooses the system menu's entry with that
// letter; with two entries on one letter the key only moves between them.
// So the two entries the program adds (the settings and the About box) each
// have a letter of their own, one that none of the system's entries uses:
// neither those Japanese Windows gives the system menu (元のサイズに戻す(R),
// 移動(M), サイズ変更(S), 最小化(N), 最大化(X), 閉じる(C)) nor those of the
// system menu the platform under test gives a window.
TEST_F(Resources, SystemMenuEntriesHaveLettersOfTheirOwn) {
    std::vector<std::pair<wchar_t, std::wstring>> letters;
    for (const wchar_t* psz : {L"元のサイズに戻す(&R)", L"移動(&M)", L"サイズ変更(&S)",
                               L"最小化(&N)", L"最大化(&X)", L"閉じる(&C)"})
        letters.emplace_back(AccessLetter(psz), psz);

    HWND hWnd = CreateWindowExW(0, L"STATIC", L"",
                                WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX |
                                    WS_MAXIMIZEBOX | WS_THICKFRAME,
                                0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hWnd, nullptr);
    HMENU hMenu = GetSystemMenu(hWnd, FALSE);
    ASSERT_NE(hMenu, nullptr);
    std::vector<std::pair<wchar_t, std::wstring>> system;
    for (int i = 0, c = GetMenuItemCount(hMenu); i < c; i++) {
        WCHAR sz[128] = {};
        // Wine adds an entry about itself (Wineについて(&A)) that no Windows
        // system menu has.
        if (GetMenuStringW(hMenu, static_cast<UINT>(i), sz, 128, MF_BYPOSITION) > 0 &&
            AccessLetter(sz) && !wcsstr(sz, L"Wine"))
            system.emplace_back(AccessLetter(sz), sz);
    }
    DestroyWindow(hWnd);
    EXPECT_GE(system.size(), 5u) << "the platform's system menu has its letters";

    for (UINT nID : {IDS_SETTINGS, IDS_ABOUTBOX}) {
        const std::wstring entry = String(nID);
        const wchar_t letter = AccessLetter(entry);
        ASSERT_NE(letter, 0) << "string " << nID << " has no access letter";
        for (const auto& [other, text] : letters)
            EXPECT_NE(letter, other)
                << "string " << nID << " shares its letter with " << testing::PrintToString(text);
        for (const auto& [other, text] : system)
            EXPECT_NE(letter, other) << "string " << nID << " shares its letter with the system's "
                                     << testing::PrintToString(text);
        letters.emplace_back(letter, entry);
    }
}

// --- the labels at 100, 150 and 200 % ---------------------------------------

// Each DPI runs in a process of its own, since a process takes the
// system's DPI once, as it starts: this test sets the DPI the way the
// display settings do (HKCU\Control Panel\Desktop\LogPixels), runs
// LabelsFitAtTheDpiGiven in a child, and puts the value back.
const wchar_t kDesktopKey[] = L"Control Panel\\Desktop";
const char kFitDpiVariable[] = "NGAUGE_FIT_DPI";

class CLogPixelsRestorer {
  public:
    CLogPixelsRestorer() {
        DWORD cb = sizeof m_dwOld;
        m_bHadValue = RegGetValueW(HKEY_CURRENT_USER, kDesktopKey, L"LogPixels", RRF_RT_REG_DWORD,
                                   nullptr, &m_dwOld, &cb) == ERROR_SUCCESS;
    }
    ~CLogPixelsRestorer() {
        if (m_bHadValue)
            Set(m_dwOld);
        else
            RegDeleteKeyValueW(HKEY_CURRENT_USER, kDesktopKey, L"LogPixels");
    }
    CLogPixelsRestorer(const CLogPixelsRestorer&) = delete;
    CLogPixelsRestorer& operator=(const CLogPixelsRestorer&) = delete;
    static bool Set(DWORD dwDpi) {
        return RegSetKeyValueW(HKEY_CURRENT_USER, kDesktopKey, L"LogPixels", REG_DWORD, &dwDpi,
                               sizeof dwDpi) == ERROR_SUCCESS;
    }

  private:
    DWORD m_dwOld = 0;
    bool m_bHadValue = false;
};

TEST_F(Resources, LabelsFitInOneLineAt96And144And192Dpi) {
    if (getenv(kFitDpiVariable))
        GTEST_SKIP() << "the child of this test";
    wchar_t szSelf[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, szSelf, MAX_PATH), 0u);
    CLogPixelsRestorer restorer;
    for (DWORD dwDpi : {96u, 144u, 192u}) {
        SCOPED_TRACE(testing::Message() << dwDpi << " DPI");
        ASSERT_TRUE(CLogPixelsRestorer::Set(dwDpi));
        ASSERT_TRUE(SetEnvironmentVariableA(kFitDpiVariable, std::to_string(dwDpi).c_str()));
        std::wstring command =
            std::wstring(L"\"") + szSelf + L"\" --gtest_filter=Resources.LabelsFitAtTheDpiGiven";
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        BOOL bStarted = CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr,
                                       nullptr, &si, &pi);
        SetEnvironmentVariableA(kFitDpiVariable, nullptr);
        ASSERT_TRUE(bStarted) << GetLastError();
        WaitForSingleObject(pi.hProcess, INFINITE);
        DWORD dwExit = 1;
        GetExitCodeProcess(pi.hProcess, &dwExit);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        EXPECT_EQ(dwExit, 0u) << "a label does not fit (the child's output above says which)";
    }
}

INT_PTR CALLBACK QuietDialogProc(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

// In the child: every static label and every button's text of the three
// dialogs, in the dialog's own font, is no wider than its control and no
// taller than one line of it.  A label that is too narrow wraps, and its
// last characters fall below the control's bottom edge.
TEST_F(Resources, LabelsFitAtTheDpiGiven) {
    const char* pszDpi = getenv(kFitDpiVariable);
    if (!pszDpi)
        GTEST_SKIP() << "run by LabelsFitInOneLineAt96And144And192Dpi";
    // As the program's manifest asks: per-monitor aware, so that the
    // system neither scales the window as a bitmap nor hides the DPI.
    using SetContext = BOOL(WINAPI*)(HANDLE);
    auto pfnSetContext = reinterpret_cast<SetContext>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")));
    if (!pfnSetContext || !pfnSetContext(reinterpret_cast<HANDLE>(-4))) // PER_MONITOR_AWARE_V2
        SetProcessDPIAware();
    HDC hdcScreen = GetDC(nullptr);
    const int nDpi = GetDeviceCaps(hdcScreen, LOGPIXELSY);
    ReleaseDC(nullptr, hdcScreen);
    ASSERT_EQ(nDpi, std::atoi(pszDpi)) << "the system did not take the DPI";
    // The settings dialog's spin buttons.  Loaded here, in the child only:
    // the manifest test needs a process without common controls loaded.
    using InitControls = void(WINAPI*)();
    HMODULE hComctl = LoadLibraryW(L"comctl32.dll");
    ASSERT_NE(hComctl, nullptr);
    auto pfnInit = reinterpret_cast<InitControls>(
        reinterpret_cast<void*>(GetProcAddress(hComctl, "InitCommonControls")));
    ASSERT_NE(pfnInit, nullptr);
    pfnInit();

    for (UINT nDialog : {IDD_MAIN, IDD_SETTINGS, IDD_ABOUTBOX}) {
        SCOPED_TRACE(testing::Message() << "dialog " << nDialog);
        HRSRC hRes = FindResourceW(s_hModule, MAKEINTRESOURCEW(nDialog), MAKEINTRESOURCEW(5));
        ASSERT_NE(hRes, nullptr);
        auto* pTemplate =
            static_cast<const DLGTEMPLATE*>(LockResource(LoadResource(s_hModule, hRes)));
        HWND hDlg = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), pTemplate, nullptr,
                                               QuietDialogProc, 0);
        ASSERT_NE(hDlg, nullptr) << GetLastError();
        int cChecked = 0;
        for (HWND hCtrl = GetWindow(hDlg, GW_CHILD); hCtrl; hCtrl = GetWindow(hCtrl, GW_HWNDNEXT)) {
            wchar_t szClass[32] = {};
            GetClassNameW(hCtrl, szClass, 32);
            const bool bStatic = lstrcmpiW(szClass, L"Static") == 0;
            const LONG style = GetWindowLongW(hCtrl, GWL_STYLE);
            const LONG kind = style & BS_TYPEMASK;
            const bool bButton = lstrcmpiW(szClass, L"Button") == 0;
            wchar_t szText[256] = {};
            GetWindowTextW(hCtrl, szText, 256);
            if ((!bStatic && !bButton) || !szText[0] ||
                (bStatic && (style & SS_TYPEMASK) == SS_ICON))
                continue;
            // What the control draws: an & marks the access letter.
            const bool bPrefix = !(bStatic && (style & SS_NOPREFIX));
            std::wstring shown;
            for (const wchar_t* p = szText; *p; p++)
                if (*p != L'&' || !bPrefix)
                    shown += *p;
            HDC hdc = GetDC(hCtrl);
            HGDIOBJ hOld =
                SelectObject(hdc, reinterpret_cast<HFONT>(SendMessageW(hCtrl, WM_GETFONT, 0, 0)));
            SIZE size = {};
            GetTextExtentPoint32W(hdc, shown.c_str(), static_cast<int>(shown.size()), &size);
            SelectObject(hdc, hOld);
            ReleaseDC(hCtrl, hdc);
            RECT rc;
            GetClientRect(hCtrl, &rc);
            LONG cxRoom = rc.right;
            // A check box or radio button draws its box, then a gap, then
            // the text; a push button keeps a border on each side.
            if (bButton && (kind == BS_AUTORADIOBUTTON || kind == BS_RADIOBUTTON ||
                            kind == BS_AUTOCHECKBOX || kind == BS_CHECKBOX))
                cxRoom -= MulDiv(13 + 4, nDpi, 96); // a 13-pixel box at 96 DPI, and the gap
            else if (bButton)
                cxRoom -= 4;
            EXPECT_LE(size.cx, cxRoom) << "control " << GetDlgCtrlID(hCtrl) << ": text " << size.cx
                                       << " px wide, room for " << cxRoom;
            EXPECT_LE(size.cy, rc.bottom) << "control " << GetDlgCtrlID(hCtrl) << ": text "
                                          << size.cy << " px high, room for " << rc.bottom;
            cChecked++;
        }
        EXPECT_GT(cChecked, 0);
        DestroyWindow(hDlg);
    }
}

} // namespace

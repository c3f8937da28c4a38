#!/usr/bin/env python3
"""Voice a busy layout can trust, on the real program with the stand-in
recogniser: the status line in each state (with a picture of each in
docs/), the listening switch clicked with the mouse and kept in dired.ini
(paused, a STOP keyword still stops), the whole-phrase rule and the call
word (which a STOP keyword does without), a STOP phrase sent again with
STOP in force, keywords only as whole characters of a phrase, MATCH read as
the stricter rule unless it says ANY, and a start where dictation cannot
run, which says why and leaves the buttons working: an English recogniser
alone, and a locale whose code page is not Japanese, among them; the
microphone's input ending and coming back."""

import os
import shutil
import sys

import systest
import test_settings
from systest import (ANGLES, BACKWARD, FORWARD, IDC_FORWARD, IDC_LISTEN, IDC_RESULT,
                     IDC_VOICE_READY, RES, STOP, TORQUE_ON, VOICE_HEARING, VOICE_INPUT_ENDED,
                     VOICE_NO_AUDIO, VOICE_NO_CODE_PAGE,
                     VOICE_NO_RECOGNIZER, VOICE_NO_RUNTIME, VOICE_NOT_HEARD, VOICE_PAUSED,
                     VOICE_READY, voice_error, wait_until)
from winebed.dired import sjis_file

DOCS = os.path.join(systest.ROOT, "docs")
WORDS, PHRASE, VERDICT, NO_MATCH = (test_settings.WORDS, test_settings.PHRASE,
                                    test_settings.VERDICT, test_settings.NO_MATCH)
WHOLE, CALL, RECOMMENDED_BUTTON = (RES.id("IDC_SETTINGS_WHOLE"), RES.id("IDC_SETTINGS_CALL"),
                                   RES.id("IDC_SETTINGS_RECOMMENDED"))
STOP_NAME, FORWARD_NAME, BACKWARD_NAME = (test_settings.STOP_NAME, test_settings.FORWARD_NAME,
                                          test_settings.BACKWARD_NAME)
verdict_of = test_settings.verdict


def held_by_call(call, command):
    """The tester's verdict on a phrase the call word holds back."""
    return test_settings.message("IDS_SETTINGS_HELD_BY_CALL", call, command)


def settings(voice="", words="STOP=止,とまれ\nFORWARD=前,すすめ\nBACKWARD=後,バック\n"):
    text = ("[COM]\nCOM_NO=1\n[WORD]\n" + words +
            "[CONTROL]\nSTOP=%d\nFORWARD=%d\nBACKWARD=%d\n" %
            (ANGLES["STOP"], ANGLES["FORWARD"], ANGLES["BACKWARD"]) + voice)
    return sjis_file(text)


RECOMMENDED = "STOP=止まれ,ストップ,停止\nFORWARD=前進,すすめ\nBACKWARD=後進,バック,もどれ\n"


class VoiceTest(systest.SystemTestCase):

    # The settings dialog's helpers, as its own tests use them.
    settings_dialog = test_settings.SettingsTest.settings_dialog
    child = test_settings.SettingsTest.child
    open_settings = test_settings.SettingsTest.open_settings
    current = test_settings.SettingsTest.current
    set_text = test_settings.SettingsTest.set_text
    text_of = test_settings.SettingsTest.text_of
    click = test_settings.SettingsTest.click
    wait_closed = test_settings.SettingsTest.wait_closed

    def picture(self, name, state):
        """The dialog as it is now, in the build's output and, when asked
        for (or missing), in docs/."""
        path = self.screenshot(name, state.main["rect"])
        repo = os.path.join(DOCS, name)
        if os.environ.get("NGAUGE_UPDATE_SCREENSHOT") or not os.path.exists(repo):
            shutil.copyfile(path, repo)

    def status_is(self, text):
        return self.wait_state(lambda s: s.control(IDC_VOICE_READY)["text"] == text,
                               "the status %r" % text)

    def dired_ini(self):
        with open(self.settings_path, "rb") as f:
            return f.read().decode("cp932")

    def test_status_and_switch(self):
        self.start(speech=True, settings=settings())
        self.assertEqual(self.sim().wait_count(2), [TORQUE_ON, STOP])
        s = self.status_is(VOICE_READY)
        self.assertTrue(s.control(IDC_VOICE_READY)["visible"])
        self.assertTrue(s.control(IDC_LISTEN)["enabled"])
        self.assertTrue(s.control(IDC_LISTEN)["checked"])
        # Wide enough for its longest texts: as the result box below it.
        status, result = s.control(IDC_VOICE_READY)["rect"], s.control(IDC_RESULT)["rect"]
        self.assertEqual((status[0], status[2]), (result[0], result[2]))
        self.picture("voice-ready.png", s)

        self.say("sound-start")
        self.picture("voice-hearing.png", self.status_is(VOICE_HEARING))
        self.say("false")
        self.say("sound-end")
        self.picture("voice-not-heard.png", self.status_is(VOICE_NOT_HEARD))
        self.say("phrase 前進")
        self.assertEqual(self.sim().wait_more(2), [FORWARD])
        self.status_is(VOICE_READY)

        # The switch, clicked as a user clicks it: paused, and kept.
        self.click_control(IDC_LISTEN)
        s = self.status_is(VOICE_PAUSED)
        self.assertFalse(s.control(IDC_LISTEN)["checked"])
        self.assertIn("[VOICE]\r\nLISTEN=0\r\n", self.dired_ini())
        # A phrase still shows but sends nothing; the buttons still send.
        self.say("phrase 後進")
        s = self.wait_state(lambda s: s.control(IDC_RESULT)["text"] == "後進 ",
                            "the phrase shown while paused")
        self.picture("voice-paused.png", s)
        self.assertEqual(s.checks(), (0, 1, 0))
        self.assertEqual(self.sim().settle()[3:], [], "a paused phrase was sent")
        # Only the moving words pause: a STOP keyword stops the train.
        self.say("phrase 止まれ")
        self.assertEqual(self.sim().wait_more(3), [STOP])
        s = self.wait_state(lambda s: s.checks() == (1, 0, 0), "停止 checked by voice, paused")
        self.assertEqual(s.control(IDC_VOICE_READY)["text"], VOICE_PAUSED)
        self.assertFalse(s.control(IDC_LISTEN)["checked"])
        self.assertEqual(self.click_radio(IDC_FORWARD, 4), [FORWARD])

        self.click_control(IDC_LISTEN)
        self.status_is(VOICE_READY)
        self.assertIn("[VOICE]\r\nLISTEN=1\r\n", self.dired_ini())
        self.say("phrase 後進")
        self.assertEqual(self.sim().wait_more(5), [BACKWARD])

    def test_start_paused(self):
        self.start(speech=True, settings=settings("[VOICE]\nLISTEN=0\n"))
        self.assertEqual(self.sim().wait_count(2), [TORQUE_ON, STOP])
        s = self.status_is(VOICE_PAUSED)
        self.assertFalse(s.control(IDC_LISTEN)["checked"])
        self.assertTrue(s.control(IDC_LISTEN)["enabled"])
        self.say("phrase 前進")
        self.wait_state(lambda s: s.control(IDC_RESULT)["text"] == "前進 ", "the phrase shown")
        self.assertEqual(self.sim().settle()[2:], [])
        # STOP in force since the start, and voice paused: 止まれ is sent.
        self.say("phrase 止まれ")
        self.assertEqual(self.sim().wait_more(2), [STOP])
        self.say("phrase 後ろ")
        self.wait_state(lambda s: s.control(IDC_RESULT)["text"] == "後ろ ", "後ろ shown")
        self.assertEqual(self.sim().settle()[3:], [], "a moving phrase was sent while paused")

    def test_whole_phrase_and_call_word(self):
        # (settings' [VOICE], phrase, what is sent); in order, each from
        # the command the last one left in force.
        cases = [
            ("MATCH=WHOLE\n", [
                ("前進して名前を呼ぶ", []),
                ("前進。", [FORWARD]),
                ("「停止」", [STOP]),
                ("バック！", [BACKWARD]),
            ]),
            ("MATCH=WHOLE\nCALL=電車\n", [
                # STOP in force since the start: a STOP phrase is sent
                # again, and needs no call word; whole phrases still.
                ("止まれ", [STOP]),
                ("止まればいいのに", []),
                ("すすめ", []),
                ("もどれ電車", []),
                ("電車、すすめ", [FORWARD]),
                ("電車　ストップ。", [STOP]),
            ]),
            ("CALL=電車\n", [
                ("名前", []),
                ("電車の名前を前進", [FORWARD]),
                ("止まれ", [STOP]),
            ]),
            # Keywords anywhere, but only as whole characters: トイレ綺麗's
            # bytes hold 後 across レ and 綺, 全国OK's 前 across 国 and O,
            # and 全国Öl's too were Ö taken for O.
            ("MATCH=ANY\n", [
                ("トイレ綺麗", []),
                ("全国OK", []),
                ("全国Öl", []),
                ("名前", [FORWARD]),
                ("止まれ", [STOP]),
                ("止まれ", [STOP]),
            ]),
        ]
        for voice, phrases in cases:
            with self.subTest(voice=voice):
                self.start(speech=True, settings=settings("[VOICE]\n" + voice, RECOMMENDED
                                                          if "WHOLE" in voice else
                                                          "STOP=止\nFORWARD=前\nBACKWARD=後\n"))
                self.assertEqual(self.sim().wait_count(2), [TORQUE_ON, STOP])
                self.status_is(VOICE_READY)
                seen = 2
                for phrase, sent in phrases:
                    self.say("phrase " + phrase)
                    # Ö has no form in code page 932, and no look-alike is
                    # taken for it: the box shows the default '?'.
                    shown = phrase.replace("Ö", "?") + " "
                    self.wait_state(lambda s: s.control(IDC_RESULT)["text"] == shown,
                                    "%s shown" % phrase)
                    # A packet expected is waited for by its count, and
                    # then nothing more may come.
                    if sent:
                        self.assertEqual(self.sim().wait_more(seen, len(sent)), sent, phrase)
                    got = self.sim().settle()[seen:]
                    self.assertEqual(got, sent, phrase)
                    seen += len(got)
                self.finish_run()

    def test_settings_dialog_rules(self):
        self.start(speech=True, settings=settings())
        self.assertEqual(self.sim().wait_count(2), [TORQUE_ON, STOP])
        before = self.dired_ini()
        d = self.open_settings()
        self.assertFalse(self.child(d, WHOLE)["checked"])
        self.assertEqual(self.child(d, CALL)["text"], "")
        verdict = lambda text: wait_until(lambda: self.text_of(VERDICT) == text,
                                          "the verdict %r" % text)
        self.set_text(d, PHRASE, "名前")
        verdict(verdict_of(FORWARD_NAME, "前"))

        # おすすめ, clicked: the recommended set, and the tester judges by it.
        self.click(d, RECOMMENDED_BUTTON)
        wait_until(lambda: self.text_of(WORDS[0]) == "止まれ,ストップ,停止", "the set filled in")
        d = self.current()[1]
        self.assertEqual([self.child(d, i)["text"] for i in WORDS],
                         ["止まれ,ストップ,停止", "前進,すすめ", "後進,バック,もどれ"])
        self.assertTrue(self.child(d, WHOLE)["checked"])
        verdict(NO_MATCH)
        self.set_text(d, PHRASE, "前進。")
        verdict(verdict_of(FORWARD_NAME, "前進"))
        # A call word, typed: only what begins with it moves the train, and
        # the tester says so; a STOP keyword needs none.
        self.set_text(d, CALL, "電車")
        verdict(held_by_call("電車", FORWARD_NAME))
        self.set_text(d, PHRASE, "止まれ")
        verdict(verdict_of(STOP_NAME, "止まれ"))
        self.set_text(d, PHRASE, "電車、もどれ")
        verdict(verdict_of(BACKWARD_NAME, "もどれ"))
        # The check box off again: a keyword anywhere after the call word.
        self.click(d, WHOLE)
        self.set_text(d, PHRASE, "電車はもどれるか")
        verdict(verdict_of(BACKWARD_NAME, "もどれ"))
        self.click(d, WHOLE)
        verdict(NO_MATCH)
        self.assertEqual(self.dired_ini(), before, "stored before 保存")
        path = self.screenshot("settings-voice.png", self.current()[1]["rect"])
        repo = os.path.join(DOCS, "settings-voice.png")
        if os.environ.get("NGAUGE_UPDATE_SCREENSHOT") or not os.path.exists(repo):
            shutil.copyfile(path, repo)

        self.click(self.current()[1], systest.IDOK)
        self.wait_closed()
        after = self.dired_ini()
        self.assertIn("[VOICE]\r\n", after)
        self.assertIn("MATCH=WHOLE\r\n", after)
        self.assertIn("CALL=電車\r\n", after)
        self.assertIn("FORWARD=前進,すすめ\r\n", after)
        # The program acts by what was stored: without the call word a
        # phrase is shown and sends nothing; with it, it goes backward.
        self.say("phrase もどれ")
        self.wait_state(lambda s: s.control(IDC_RESULT)["text"] == "もどれ ", "the phrase shown")
        self.assertEqual(self.sim().settle()[2:], [])
        self.say("phrase 電車、もどれ")
        self.assertEqual(self.sim().wait_more(2), [BACKWARD])
        self.assertEqual(self.sim().settle()[2:], [BACKWARD])

    def test_match_the_program_cannot_read_is_whole(self):
        # (MATCH's value, whether it reads as WHOLE): the dialog's check box
        # shows the rule as read, and phrases follow it.
        cases = [
            ("WHOLE ; 語全体で一致", True),
            ("ＷＨＯＬＥ", True),
            ("WHOLE.", True),
            ("ＡＮＹ ; 部分一致", False),
        ]
        for value, whole in cases:
            with self.subTest(value=value):
                self.start(speech=True, settings=settings("[VOICE]\nMATCH=%s\n" % value))
                self.assertEqual(self.sim().wait_count(2), [TORQUE_ON, STOP])
                self.status_is(VOICE_READY)
                self.say("phrase 前進して")
                self.wait_state(lambda s: s.control(IDC_RESULT)["text"] == "前進して ",
                                "the phrase shown")
                if not whole:
                    self.assertEqual(self.sim().wait_more(2), [FORWARD])
                self.assertEqual(self.sim().settle()[2:], [] if whole else [FORWARD])
                d = self.open_settings()
                self.assertEqual(self.child(d, WHOLE)["checked"], whole)
                self.screen.key("Escape")
                self.wait_closed()
                self.finish_run()

    def test_start_failures(self):
        cases = [
            (["fail CreateInstance 80040154"], VOICE_NO_RUNTIME, "voice-no-runtime.png"),
            (["fail CreateRecoContext 80045077"], VOICE_NO_RECOGNIZER, "voice-no-recognizer.png"),
            (["fail SetRecoState 80045078"], VOICE_NO_AUDIO, "voice-no-audio.png"),
            (["fail LoadDictation 8004500F"], voice_error(0x8004500F), "voice-error.png"),
            (["fail SetInput 80004005"], VOICE_NO_AUDIO, None),
        ]
        for script, text, name in cases:
            with self.subTest(status=text):
                self.start(speech=True, settings=settings(), script=script)
                self.assertEqual(self.sim().wait_count(2), [TORQUE_ON, STOP])
                s = self.status_is(text)
                self.assertTrue(s.control(IDC_VOICE_READY)["visible"])
                self.assertFalse(s.control(IDC_RESULT)["enabled"])
                self.assertFalse(s.control(IDC_LISTEN)["enabled"])
                if name:
                    self.picture(name, s)
                # The buttons work without speech.
                self.assertEqual(self.click_radio(IDC_FORWARD, 2), [FORWARD])
                self.finish_run()

    def assert_voice_off(self, text):
        """Dictation did not start, the status says why, the buttons work."""
        self.assertEqual(self.sim().wait_count(2), [TORQUE_ON, STOP])
        s = self.status_is(text)
        self.assertTrue(s.control(IDC_VOICE_READY)["visible"])
        self.assertFalse(s.control(IDC_RESULT)["enabled"])
        self.assertFalse(s.control(IDC_LISTEN)["enabled"])
        self.assertEqual(self.click_radio(IDC_FORWARD, 2), [FORWARD])
        return s

    def test_english_recogniser_only(self):
        # The recognisers installed: one, of US English (409).  It is never
        # loaded, and nothing says "ready".
        self.start(speech=True, settings=settings(), script=["recognizers 409"])
        self.picture("voice-no-japanese.png", self.assert_voice_off(VOICE_NO_RECOGNIZER))
        # The stand-in's account, written when its last object went.
        report = wait_until(lambda: self.recogniser_report(ask=False), "the recogniser's report")
        self.assertEqual(report["calls"], ["CreateInstance ISpRecognizer"])

    def test_locale_not_japanese(self):
        # "Language for non-Unicode programs" not Japanese: under Wine the
        # locale gives the code page, 1252 for C.UTF-8.  The recogniser is
        # there and Japanese.
        self.start(speech=True, settings=settings(),
                   env_extra={"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"})
        s = self.assert_voice_off(VOICE_NO_CODE_PAGE)
        # In the build's output only: Wine draws this locale's dialog font
        # without Japanese glyphs (Windows links a Japanese font in).
        self.screenshot("voice-code-page.png", s.main["rect"])

    def test_input_ends_and_comes_back(self):
        self.start(speech=True, settings=settings())
        self.assertEqual(self.sim().wait_count(2), [TORQUE_ON, STOP])
        self.status_is(VOICE_READY)
        # The microphone's stream ends (unplugged, say): not "ready".
        self.say("stream-end")
        self.picture("voice-input-ended.png", self.status_is(VOICE_INPUT_ENDED))
        self.say("stream-start")
        self.status_is(VOICE_READY)
        self.say("phrase 前進")
        self.assertEqual(self.sim().wait_more(2), [FORWARD])


if __name__ == "__main__":
    sys.exit(systest.main())

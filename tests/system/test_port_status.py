#!/usr/bin/env python3
"""The port's status line: the simulator stops while the program runs (the
adapter pulled), a click cannot reach the servo, and the dialog says so,
naming the port, with the buttons back on the command the servo got.
Windows' word that the devices changed, once the simulator is back, opens
the port again: torque on, STOP, 停止 checked, the status gone."""

import sys

import systest
from systest import FORWARD, IDC_BACKWARD, IDC_FORWARD, IDCANCEL, RES, STOP, TORQUE_ON
from winebed.resources import fill

IDC_PORT_STATUS = RES.id("IDC_PORT_STATUS")
WM_DEVICECHANGE = 0x0219
DBT_DEVNODES_CHANGED = 0x0007


class PortStatusTest(systest.SystemTestCase):

    def status(self, state):
        return state.control(IDC_PORT_STATUS)

    def test_a_stopped_simulator_is_said_and_the_port_comes_back(self):
        s = self.start(ports=(1,))
        sim = self.sim(1)
        self.assertEqual(sim.wait_count(2), [TORQUE_ON, STOP])
        self.assertFalse(self.status(s)["visible"], "the port status while the port works")
        self.click_control(IDC_FORWARD, s)
        self.assertEqual(sim.wait_more(2), [FORWARD])

        # The adapter goes: the simulator ends, and its pty with it.
        self.sims.pop(1).stop()
        self.click_control(IDC_BACKWARD)
        s = self.wait_state(lambda s: self.status(s)["visible"], "the port status")
        lines = self.status(s)["text"].splitlines()
        self.assertEqual(lines[0], fill(RES.string("IDS_PORT_WRITE_FAILED"), "COM1"))
        # The reason, the one command the servo did not get, then the PC's
        # ports.
        self.assertEqual(len(lines), 3, lines)
        self.assertEqual(lines[1], fill(RES.string("IDS_PORT_COMMANDS_LOST"), "1"))
        # 後進 did not reach the servo: 前進 is what it holds.
        self.assertEqual(s.checks(), (0, 1, 0))

        # Plugged in again, and Windows says the devices changed.
        self.sims[1] = systest.Simulator(self.bed, 1, self.dir)
        sim = self.sim(1)
        self.assertTrue(self.probe.post_main(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0))
        self.assertEqual(sim.wait_count(2), [TORQUE_ON, STOP])
        s = self.wait_state(lambda s: not self.status(s)["visible"], "the port status to go")
        self.assertEqual(s.checks(), (1, 0, 0))

        self.click_control(IDCANCEL, s)
        self.assert_gone()
        self.assert_ends_with_torque_off(1, seen=2)


if __name__ == "__main__":
    sys.exit(systest.main())

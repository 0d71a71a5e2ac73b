#!/usr/bin/env python3
"""The site data generator, and the plans of the call records' searches at a site's size.

Against the server of the CTest fixture "pm62db", as its administrator over the socket
(the system user, by unix_socket), in a database of its own (pm62_site) that the tests
make from schema.sql and procedures.sql and drop at the end; the other tests, which use
pm62 on the same server at the same time, see nothing of it.

    test_site_data.py SOCKET SCHEMA_SQL PROCEDURES_SQL GENERATOR

The plans are read from the server's own counters of the statements a CALL ran
(Select_scan, Select_range, Handler_read_*): EXPLAIN cannot look into a procedure, and
the counters say what the plan did, not what it was expected to do.
"""

import getpass
import json
import os
import subprocess
import sys
import tempfile
import unittest

SOCKET, SCHEMA, PROCEDURES, GENERATOR = sys.argv[1:5]
DB = "pm62_site"
ADMIN = getpass.getuser()
COMPANY = "SITE01"
DAY = "2026-03-02"


def sql(statements, database=DB):
    """Rows of the last result of `statements`, as lists of texts."""
    out = subprocess.run(
        ["mariadb", "--no-defaults", "--protocol=socket", "--socket=" + SOCKET,
         "--user=" + ADMIN, "--default-character-set=utf8mb4", "--batch",
         "--skip-column-names"] + ([database] if database else []),
        input=statements.encode(), capture_output=True, check=True)
    return [line.split("\t") for line in out.stdout.decode().splitlines()]


def generate(probes, **options):
    args = ["python3", GENERATOR, "--socket", SOCKET, "--database", DB, "--admin-user", ADMIN,
            "--probes", probes, "--end-date", DAY]
    for name, value in options.items():
        args += ["--" + name.replace("_", "-"), str(value)]
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)
    with open(probes, encoding="utf-8") as f:
        return json.load(f)


def call_with_counters(call):
    """The rows of `call` and the server's counters of what it did."""
    out = sql("FLUSH STATUS;\n%s;\nSHOW SESSION STATUS WHERE Variable_name IN "
              "('Select_scan', 'Select_full_join', 'Select_range', 'Handler_read_next', "
              "'Handler_read_prev', 'Handler_read_rnd_next');" % call)
    counters = {row[0]: int(row[1]) for row in out[-6:]}
    return out[:-6], counters


def popup_call(day, number):
    return ("CALL Orvanta_Log_Calldata_RingPopup_result('%s 00:00:00', '%s 23:59:59', '', '', "
            "'%s', '%s', '', '', '', 0, '%s')" % (day, day, number, number, COMPANY))


def setUpModule():
    sql("DROP DATABASE IF EXISTS %s; CREATE DATABASE %s;" % (DB, DB), database=None)
    with open(SCHEMA, encoding="utf-8") as s, open(PROCEDURES, encoding="utf-8") as p:
        sql(s.read() + "\n" + p.read())


def tearDownModule():
    sql("DROP DATABASE IF EXISTS %s;" % DB, database=None)


class SmallSite(unittest.TestCase):
    """A day of 50 agents: the rows are what the procedures expect."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.probes = generate(os.path.join(cls.folder.name, "probes.json"), days=1, agents=50,
                              calls_per_day=2000, ctd_numbers=500, blocked=100)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def count(self, table):
        return int(sql("SELECT COUNT(*) FROM %s WHERE comp_id = '%s'" % (table, COMPANY))[0][0])

    def test_the_tables_hold_the_site(self):
        expected = {"cti_group_list": 41, "cti_agent_list": 50, "tb_buz_contact_info": 300,
                    "cti_call_log": 2000, "tb_ctd_phone_list": 550, "cti_black_list": 100}
        for table, rows in expected.items():
            with self.subTest(table=table):
                self.assertEqual(self.count(table), rows)
                self.assertEqual(self.probes["rows"][table], rows)

    def test_numbers_are_stored_digits_only_and_times_lie_in_the_working_day(self):
        bad = sql("""
            SELECT call_no, caller_id, dnis_id, service_in_time, service_out_time
              FROM cti_call_log
             WHERE comp_id = '%s'
               AND (caller_id NOT REGEXP '^0[0-9]{7,10}$|^1[56][0-9]{6}$' AND caller_id <> '%s'
                    OR dnis_id NOT REGEXP '^0[0-9]{7,10}$' AND dnis_id <> '%s'
                    OR service_in_time < '%s 08:00:00' OR service_in_time >= '%s 20:00:00'
                    OR service_out_time < service_in_time)
             LIMIT 5""" % (COMPANY, self.probes["withheld"], self.probes["withheld"], DAY, DAY))
        self.assertEqual(bad, [])
        # Numbered in time order.
        disorder = sql("""
            SELECT COUNT(*) FROM cti_call_log a JOIN cti_call_log b
                ON b.comp_id = a.comp_id AND b.call_no = a.call_no + 1
             WHERE a.comp_id = '%s' AND b.service_in_time < a.service_in_time""" % COMPANY)
        self.assertEqual(disorder, [["0"]])
        missed = sql("""
            SELECT call_result, COUNT(*) FROM cti_call_log
             WHERE comp_id = '%s' AND call_type = '1' GROUP BY call_result""" % COMPANY)
        by_result = {r: int(n) for r, n in missed}
        self.assertEqual(set(by_result), {"1", "2", "3"})

    def test_the_probes_callers_have_their_calls_of_the_day(self):
        for probe, calls in (("callers_40", 40), ("callers_1", 1), ("callers_0", 0)):
            with self.subTest(probe=probe):
                rows, _ = call_with_counters(popup_call(DAY, self.probes[probe][0]))
                self.assertEqual(len(rows), calls)

    def test_an_agent_logs_in_with_the_sites_password(self):
        agent = self.probes["agents"][0]
        call = "CALL Orvanta_Login_Agent('', '%s', '%s', 'N', '', '%s')"
        self.assertEqual(len(sql(call % (agent, self.probes["password"], COMPANY))), 1)
        self.assertEqual(sql(call % (agent, "wrong", COMPANY)), [])


class SearchPlans(unittest.TestCase):
    """Two months of calls, enough for the optimiser to choose: every search reads a
    range of an index and never the whole table, so what it reads grows with the
    period searched, not with the history behind it."""

    PER_DAY = 5000

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.probes = generate(os.path.join(cls.folder.name, "probes.json"), days=60,
                              agents=200, calls_per_day=cls.PER_DAY, ctd_numbers=200, blocked=10)
        cls.total = int(sql("SELECT COUNT(*) FROM cti_call_log")[0][0])

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_searches_read_a_range_of_an_index(self):
        regular = self.probes["callers_0"][0]
        agent = self.probes["agents"][0]
        week = "'2026-02-24 00:00:00', '%s 23:59:59'" % DAY
        day = self.PER_DAY
        calldata = "CALL Orvanta_Log_Calldata_result(%s, '%s', '%s', '%s', '', '%s', '', '', 200, '%s')"
        cases = [
            ("the ring popup's calls of the day", popup_call(DAY, regular), day),
            ("a withheld caller's calls of the day",
             popup_call(DAY, self.probes["withheld"]), day),
            ("the agent's own calls of a week",
             calldata % (week, "", agent, "", "", COMPANY), day * 7 // 100),
            ("a caller's calls over a week",
             calldata % (week, "", "", regular, "", COMPANY), day * 7),
            ("a memo word over a week",
             calldata % (week, "", "", "", self.probes["memo_word"], COMPANY), day * 7),
            ("the missed calls of a day",
             "CALL Orvanta_Log_misscall_result('%s 00:00:00', '%s 23:59:59', '', '', '', '', '',"
             " 200, '%s')" % (DAY, DAY, COMPANY), day),
        ]
        for name, call, at_most in cases:
            with self.subTest(name):
                _, counters = call_with_counters(call)
                self.assertEqual(counters["Select_scan"], 0, counters)
                self.assertEqual(counters["Select_full_join"], 0, counters)
                self.assertGreaterEqual(counters["Select_range"], 1, counters)
                read = counters["Handler_read_next"] + counters["Handler_read_prev"]
                self.assertLessEqual(read, at_most * 1.1, counters)
                self.assertLess(read, self.total / 2, counters)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)

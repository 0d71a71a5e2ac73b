#!/usr/bin/env python3
"""A call centre of a real site's size in a pm62 database, for measuring the desktop there.

One company (SITE01 unless --company says otherwise) with its agents in groups, its
services on queue extensions, a year of call records, click-to-dial lists and blocked
callers. Everything follows from --seed: the same arguments give the same rows.

The rows are written as tab-separated files and loaded with LOAD DATA LOCAL INFILE over
the server's socket, as its administrator (the system user, by unix_socket), into a
database that agentdesk-db installed. The company's earlier rows are deleted first.

What the rows look like:
  * numbers in the stored form: digits only, mobile 010xxxxxxxx, Seoul 02xxxxxxx(x),
    other areas 0NNxxxxxxx(x); a withheld caller is stored as the exchange's text for
    it (--withheld, "anonymous");
  * calls between 08:00 and 20:00 with a morning and an afternoon peak, numbered in time
    order; 85 % inbound; of those about 6 % abandoned in the queue and 4 % rang without
    an answer, with the missed-call handling codes; a third carry a memo;
  * repeat callers: a third of the calls come from 30,000 regulars, the rest from a pool
    of a few million numbers; on the last day HEAVY_CALLERS callers call 40 times each.

Next to the data it writes probes.json: numbers with 0, 1 and 40 calls on the last day,
the withheld text, the agents and a word of the memos, for the benchmark's varying
inputs.
"""

import argparse
import datetime as dt
import hashlib
import json
import os
import random
import subprocess
import sys
import tempfile
import time

HEAVY_CALLERS = 3
HEAVY_CALLS = 40
REGULARS = 30_000

MEMO_PHRASES = [
    "배송 일정 문의", "주문 취소 처리", "환불 요청 접수", "주소 변경", "결제 오류 문의",
    "회원 정보 수정", "재통화 요청", "상품 재고 문의", "교환 접수 완료", "요금제 변경 상담",
    "분실 신고", "포인트 적립 문의", "예약 확인", "해지 방어 상담", "불만 접수 - 팀장 보고",
]
MEMO_WORDS = ["긴급", "VIP", "재문의", "확인필요", "콜백", "완료", "보류"]
AREAS = ["031", "032", "033", "041", "042", "043", "051", "052", "053", "054", "055",
         "061", "062", "063", "064"]


def mobile(rng):
    return "010%08d" % rng.randrange(100_000_000)


def landline(rng):
    if rng.random() < 0.5:
        return "02%d" % rng.randrange(1_000_000, 100_000_000)
    return rng.choice(AREAS) + "%d" % rng.randrange(1_000_000, 100_000_000)


def customer_number(rng):
    return mobile(rng) if rng.random() < 0.7 else landline(rng)


def day_seconds(rng):
    """A second of the working day (08:00-20:00) with peaks at 10:30 and 15:00."""
    while True:
        r = rng.random()
        if r < 0.35:
            s = rng.gauss(10.5 * 3600, 4000)
        elif r < 0.75:
            s = rng.gauss(15 * 3600, 5000)
        else:
            s = rng.uniform(8 * 3600, 20 * 3600)
        if 8 * 3600 <= s < 20 * 3600:
            return int(s)


class Writer:
    """One table's rows as a tab-separated file for LOAD DATA."""

    def __init__(self, folder, table, columns):
        self.table = table
        self.columns = columns
        self.path = os.path.join(folder, table + ".tsv")
        self.file = open(self.path, "w", encoding="utf-8", newline="\n")
        self.rows = 0

    def row(self, *values):
        self.file.write("\t".join("\\N" if v is None else str(v) for v in values) + "\n")
        self.rows += 1

    def close(self):
        self.file.close()


class Site:
    def __init__(self, args):
        self.args = args
        self.rng = random.Random(args.seed)
        self.company = args.company
        self.end = dt.date.fromisoformat(args.end_date) if args.end_date else dt.date.today()
        self.first = self.end - dt.timedelta(days=args.days - 1)

    def build(self, folder):
        a = self.args
        rng = self.rng
        w = {}

        def writer(table, columns):
            w[table] = Writer(folder, table, columns)
            return w[table]

        groups = ["G%02d" % (g + 1) for g in range(a.groups)]
        gw = writer("cti_group_list", ["comp_id", "group_id", "group_name", "d_yn"])
        for i, g in enumerate(groups):
            gw.row(self.company, g, "상담 %d팀" % (i + 1), "N")
        gw.row(self.company, "administrators", "관리자", "N")

        agents = []
        aw = writer("cti_agent_list", ["comp_id", "agent_id", "agent_salt", "agent_pass",
                                       "agent_name", "group_id", "ext_no", "d_yn",
                                       "auto_answer_yn", "auto_answer_seconds"])
        family = "김이박최정강조윤장임한오서신권황안송류홍"
        given = "민서지현우진영수연준호은하도윤채아"
        for i in range(a.agents):
            agent_id = "A%04d" % (i + 1)
            group = "administrators" if i < 2 else groups[i % len(groups)]
            salt = "%032x" % rng.getrandbits(128)
            digest = hashlib.sha256((salt + a.password).encode()).hexdigest()
            name = family[i % len(family)] + given[(i // 7) % len(given)] + given[i % 11]
            aw.row(self.company, agent_id, salt, digest, name, group, str(30001 + i), "N", "Y", 1)
            agents.append((agent_id, group, str(30001 + i)))

        # Services: each on its group's queue extension; a few share a service number.
        services = []
        sw = writer("tb_buz_contact_info", ["comp_id", "service_no", "buz_name", "dnis_no",
                                            "cti_q_exten", "cid_server", "guidance", "color",
                                            "apple_link"])
        for s in range(a.services):
            service_no = "15%02d%04d" % (88 + s % 4, 1000 + s // 2 * 2)
            dnis = "0270%06d" % (s + 1)
            queue = "5%03d" % (s % len(groups) + 1)
            sw.row(self.company, service_no, "서비스 %03d" % (s + 1), dnis, queue, "",
                   "고객 응대 안내 %d" % (s + 1), 0x00F0F0F0 - s, "")
            services.append((service_no, dnis, queue))

        qw = writer("cti_acd_group_list", ["comp_id", "agent_id", "acd_group_dn"])
        for i, (agent_id, group, _) in enumerate(agents):
            home = i % len(groups)
            for q in {home, (home + 1) % len(groups)}:
                qw.row(self.company, agent_id, "5%03d" % (q + 1))

        iw = writer("cti_system_info", ["comp_id", "system_id", "use_vms", "ltapi_use", "c2d"])
        iw.row(self.company, "01", 3, 0, 1)

        regulars = [customer_number(rng) for _ in range(REGULARS)]
        heavy = regulars[:HEAVY_CALLERS]
        # Regulars who call on other days but never on the last day, and callers with
        # exactly one call on it.
        quiet = regulars[HEAVY_CALLERS:HEAVY_CALLERS + 200]
        single = ["010%08d" % (99_000_000 + n) for n in range(200)]
        quiet_set = set(quiet)
        heavy_set = set(heavy)

        memo_words = []
        cw = writer("cti_call_log", ["comp_id", "call_no", "service_in_time", "service_out_time",
                                     "call_type", "call_result", "call_detail_code", "caller_id",
                                     "dnis_id", "service_no", "agent_id", "group_id", "ext_no",
                                     "con_memo"])
        call_no = 10_000_000
        day = self.first
        while day <= self.end:
            last_day = day == self.end
            stamps = sorted(day_seconds(rng) for _ in range(a.calls_per_day))
            chosen = {}
            if last_day:
                # The last day's probes: the heavy callers' 40 calls each and the single
                # callers' one call each take places of other calls.
                places = rng.sample(range(len(stamps)), HEAVY_CALLERS * HEAVY_CALLS + len(single))
                for n, place in enumerate(places):
                    chosen[place] = (heavy[n % HEAVY_CALLERS] if n < HEAVY_CALLERS * HEAVY_CALLS
                                     else single[n - HEAVY_CALLERS * HEAVY_CALLS])
            midnight = dt.datetime.combine(day, dt.time())
            for n, second in enumerate(stamps):
                call_no += 1
                start = midnight + dt.timedelta(seconds=second)
                agent_id, group, ext = agents[rng.randrange(2, len(agents))]
                service_no, dnis, _ = services[rng.randrange(len(services))]
                number = chosen.get(n)
                if number is None:
                    r = rng.random()
                    if r < a.withheld_share:
                        number = a.withheld
                    elif r < 0.35:
                        number = regulars[rng.randrange(HEAVY_CALLERS, REGULARS)]
                        if last_day and number in quiet_set:
                            number = customer_number(rng)
                    else:
                        number = customer_number(rng)
                    if number in heavy_set:
                        number = customer_number(rng)
                inbound = n in chosen or rng.random() < 0.85
                result, code = "1", None
                if inbound:
                    r = rng.random()
                    if r < 0.06:
                        result, agent_id, ext = "2", "", ""
                    elif r < 0.10:
                        result = "3"
                    if result != "1":
                        c = rng.random()
                        code = (None if c < 0.5 else "MC0" if c < 0.7 else "MC1" if c < 0.8
                                else "MC2" if c < 0.95 else "MC3")
                    caller, called = number, dnis
                else:
                    caller, called = service_no, number
                seconds = rng.randrange(5, 60) if result == "2" else rng.randrange(30, 600)
                memo = ""
                if result == "1" and rng.random() < 1 / 3:
                    memo = rng.choice(MEMO_PHRASES)
                    if rng.random() < 0.3:
                        word = rng.choice(MEMO_WORDS)
                        memo += " - " + word
                    if rng.random() < 0.4:
                        memo += " 주문번호 A%06d" % rng.randrange(1_000_000)
                cw.row(self.company, call_no, start.strftime("%Y-%m-%d %H:%M:%S"),
                       (start + dt.timedelta(seconds=seconds)).strftime("%Y-%m-%d %H:%M:%S"),
                       "1" if inbound else "2", result, code, caller, called, service_no,
                       agent_id, group, ext, memo)
            day += dt.timedelta(days=1)

        # Click-to-dial lists: the numbers spread over the agents, each list ended by END.
        tw = writer("tb_ctd_phone_list", ["comp_id", "agent_id", "campain_name", "customer_no",
                                          "dnis"])
        per_agent = max(1, a.ctd_numbers // max(1, len(agents)))
        for agent_id, _, _ in agents:
            for _ in range(per_agent):
                tw.row(self.company, agent_id, "12월 캠페인", customer_number(rng),
                       services[0][0])
            tw.row(self.company, agent_id, "12월 캠페인", "END", "")

        bw = writer("cti_black_list", ["comp_id", "ani_num", "dnis_num", "agent_id"])
        seen = set()
        while len(seen) < a.blocked:
            pair = (customer_number(rng), services[rng.randrange(len(services))][1])
            if pair in seen:
                continue
            seen.add(pair)
            bw.row(self.company, pair[0], pair[1], agents[rng.randrange(len(agents))][0])

        for x in w.values():
            x.close()
        probes = {
            "company": self.company,
            "first_day": self.first.isoformat(),
            "last_day": self.end.isoformat(),
            "password": a.password,
            "withheld": a.withheld,
            "callers_40": heavy,
            "callers_1": single,
            "callers_0": quiet,
            "agents": [x[0] for x in agents[2:]],
            "memo_word": MEMO_WORDS[1],
            "rows": {t: x.rows for t, x in w.items()},
        }
        return w, probes


def run_sql(args, sql, local_infile=False):
    command = ["mariadb", "--no-defaults", "--protocol=socket", "--socket=" + args.socket,
               "--user=" + args.admin_user, "--default-character-set=utf8mb4", "--batch",
               args.database]
    if local_infile:
        command.insert(2, "--local-infile=1")
    subprocess.run(command, input=sql.encode(), check=True, stdout=subprocess.DEVNULL)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--socket", required=True, help="the server's unix socket")
    p.add_argument("--database", default="pm62")
    p.add_argument("--admin-user", default=os.environ.get("USER") or "root")
    p.add_argument("--company", default="SITE01")
    p.add_argument("--seed", type=int, default=62)
    p.add_argument("--days", type=int, default=365)
    p.add_argument("--end-date", help="the last day (default: today)")
    p.add_argument("--agents", type=int, default=1000)
    p.add_argument("--groups", type=int, default=40)
    p.add_argument("--services", type=int, default=300)
    p.add_argument("--calls-per-day", type=int, default=20_000)
    p.add_argument("--ctd-numbers", type=int, default=100_000)
    p.add_argument("--blocked", type=int, default=10_000)
    p.add_argument("--withheld", default="anonymous")
    p.add_argument("--withheld-share", type=float, default=0.03)
    p.add_argument("--password", default="site-agent", help="every agent's password")
    p.add_argument("--probes", help="where to write probes.json (default: not written)")
    args = p.parse_args()

    started = time.monotonic()
    with tempfile.TemporaryDirectory(prefix="site-data-") as folder:
        writers, probes = Site(args).build(folder)
        generated = time.monotonic()
        statements = ["SET unique_checks = 0;", "SET foreign_key_checks = 0;"]
        for table in writers:
            statements.append("DELETE FROM %s WHERE comp_id = '%s';" % (table, args.company))
        for table, x in writers.items():
            statements.append(
                "LOAD DATA LOCAL INFILE '%s' INTO TABLE %s CHARACTER SET utf8mb4 "
                "FIELDS TERMINATED BY '\\t' LINES TERMINATED BY '\\n' (%s);"
                % (x.path, table, ", ".join(x.columns)))
        statements.append("ANALYZE TABLE %s;" % ", ".join(writers))
        run_sql(args, "\n".join(statements) + "\n", local_infile=True)
    loaded = time.monotonic()
    if args.probes:
        with open(args.probes, "w", encoding="utf-8") as f:
            json.dump(probes, f, ensure_ascii=False, indent=1)
    print("site_data: %s: %s; generated in %.0f s, loaded in %.0f s"
          % (args.company, ", ".join("%s %d" % (t, n) for t, n in probes["rows"].items()),
             generated - started, loaded - generated))


if __name__ == "__main__":
    sys.exit(main())

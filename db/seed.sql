-- Demo and test data of the pm62 database.
--
-- Load into a freshly created database after schema.sql and procedures.sql,
-- with a client whose character set is utf8mb4:
--   mariadb --default-character-set=utf8mb4 pm62 < seed.sql
--
-- Two companies: DEMO01 (the demo call centre; logins AG01/1111 at 2001,
-- AG02/2222 at 2002, ADMIN/9999 at 2009) and TEST02, which reuses the same
-- agent, group, queue and call numbers with different contents so that a
-- query that forgets the company shows it at once.
--
-- Call records are dated relative to the day the seed is loaded (today and
-- the five days before), so the history windows and the ring popup find
-- them with their default periods.

SET @d0 = CURDATE();

-- ---------------------------------------------------------------------------
-- Groups
-- ---------------------------------------------------------------------------
INSERT INTO cti_group_list (comp_id, group_id, group_name, d_yn) VALUES
  ('DEMO01', 'administrators', '관리자',     'N'),
  ('DEMO01', 'G100',           '상담1팀',    'N'),
  ('DEMO01', 'G200',           '상담2팀',    'N'),
  ('DEMO01', 'G300',           '해지방어팀', 'Y'),   -- deleted group
  ('TEST02', 'G100',           '영업팀',     'N');

-- ---------------------------------------------------------------------------
-- Agents (passwords are set below through pm62_agent_set_password)
-- ---------------------------------------------------------------------------
INSERT INTO cti_agent_list
  (comp_id, agent_id, agent_name, agent_type, group_id, ext_no, d_yn,
   auto_answer_yn, auto_answer_seconds, callerid_prefix_yn, callerid_prefix,
   number_marking_yn, auto_wait_yn, auto_wait_seconds, agent_level,
   rec_listen, rec_listen_an_msg, reject_yn)
VALUES
  -- auto-answer after 3 s, auto-wait after 10 s, may listen and reject
  ('DEMO01', 'AG01',  '김민준', '1', 'G100', '2001', 'N', 'Y', 3, 'N', '02',  'N', 'Y', 10, 1, 'Y', 'N', 'Y'),
  -- manual answer, numbers masked, caller-ID prefix on
  ('DEMO01', 'AG02',  '이서연', '1', 'G100', '2002', 'N', 'N', 1, 'Y', '031', 'Y', 'N', 5,  1, 'N', 'N', 'N'),
  -- auto-answer 0 s and auto-wait 3 s (the desktop raises them to 1 and 5)
  ('DEMO01', 'AG03',  '박지훈', '1', 'G200', '2003', 'N', 'Y', 0, 'N', '02',  'N', 'Y', 3,  3, 'Y', 'Y', 'N'),
  -- team leader with the supervisor menu (level 6), not an administrator
  ('DEMO01', 'AG04',  '최유나', '2', 'G200', '2004', 'N', 'N', 1, 'N', '02',  'Y', 'N', 5,  6, 'Y', 'N', 'Y'),
  -- deleted agent: may not log in
  ('DEMO01', 'AG05',  '정해고', '1', 'G100', '2005', 'Y', 'N', 1, 'N', '02',  'N', 'N', 5,  1, 'N', 'N', 'N'),
  -- live agent of the deleted group
  ('DEMO01', 'AG06',  '한도윤', '1', 'G300', '2006', 'N', 'N', 1, 'N', '02',  'N', 'N', 5,  1, 'N', 'N', 'N'),
  -- new agent without any ACD group: logs in without inbound services
  ('DEMO01', 'AG07',  '신입상담', '1', 'G200', '2007', 'N', 'N', 1, 'N', '02', 'N', 'N', 5, 1, 'N', 'N', 'N'),
  ('DEMO01', 'ADMIN', '관리자', '9', 'administrators', '2009', 'N', 'N', 1, 'N', '02', 'N', 'Y', 5, 6, 'Y', 'Y', 'Y'),
  ('TEST02', 'AG01',  '홍길동', '1', 'G100', '3001', 'N', 'Y', 2, 'N', '02',  'Y', 'N', 5,  2, 'N', 'N', 'N');

CALL pm62_agent_set_password('DEMO01', 'AG01',  '1111');
CALL pm62_agent_set_password('DEMO01', 'AG02',  '2222');
CALL pm62_agent_set_password('DEMO01', 'AG03',  '3333');
CALL pm62_agent_set_password('DEMO01', 'AG04',  '4444');
CALL pm62_agent_set_password('DEMO01', 'AG05',  '5555');
CALL pm62_agent_set_password('DEMO01', 'AG06',  '6666');
CALL pm62_agent_set_password('DEMO01', 'AG07',  '7777');
CALL pm62_agent_set_password('DEMO01', 'ADMIN', '9999');
CALL pm62_agent_set_password('TEST02', 'AG01',  '5555');

-- ---------------------------------------------------------------------------
-- ACD groups (queues 5001 to 5003 at DEMO01)
-- ---------------------------------------------------------------------------
INSERT INTO cti_acd_group_list (comp_id, agent_id, acd_group_dn) VALUES
  ('DEMO01', 'AG01',  '5001'), ('DEMO01', 'AG01',  '5002'),
  ('DEMO01', 'AG02',  '5001'),
  ('DEMO01', 'AG03',  '5002'), ('DEMO01', 'AG03',  '5003'),
  ('DEMO01', 'AG04',  '5003'),
  ('DEMO01', 'AG06',  '5001'),
  ('DEMO01', 'ADMIN', '5001'), ('DEMO01', 'ADMIN', '5002'), ('DEMO01', 'ADMIN', '5003'),
  ('TEST02', 'AG01',  '5001');

-- ---------------------------------------------------------------------------
-- Inbound services. Colours are Windows colour values (0x00BBGGRR).
-- 15881000 serves two queues (day and night).
-- ---------------------------------------------------------------------------
INSERT INTO tb_buz_contact_info
  (idx, comp_id, service_no, buz_name, dnis_no, cti_q_exten, cid_server,
   db_routing_yn, guidance, color, apple_link)
VALUES
  (1, 'DEMO01', '15881000',   '대표상담',       '0270001000', '5001', 'mana,ext7', 'Y',
      '본인 확인 후 상담을 시작해 주세요.', 8454143, '01'),
  (2, 'DEMO01', '15882000',   '주문접수',       '0270002000', '5001', 'ext10',     'N',
      '주문 접수 후 배송 예정일을 안내해 주세요.', 12648384, '10'),
  (3, 'DEMO01', '16443000',   '배송문의',       '0270003000', '5002', 'ext8',      'Y',
      '배송 지연 고객에게는 사과 멘트를 먼저 해 주세요.', 16761024, ''),
  (4, 'DEMO01', '0234564000', '기업상담',       '0270004000', '5003', '',          'N',
      '', 16777215, ''),
  (5, 'DEMO01', '15881000',   '대표상담(야간)', '0270001001', '5003', 'mana',      'N',
      '야간에는 긴급 건만 접수합니다.', 8454143, '11'),
  (6, 'TEST02', '15770000',   '테스트 서비스',  '0270001000', '5001', 'ext8',      'N',
      '시험용 서비스', 0, '');

-- ---------------------------------------------------------------------------
-- Call routing: branches per queue and one routed customer
-- ---------------------------------------------------------------------------
INSERT INTO tb_buz_branch_info
  (comp_id, cti_q_exten, branch_code, branch_name, branch_target_no, branch_valid)
VALUES
  ('DEMO01', '5001', 11, '강남지점', '0234561111', '1'),
  ('DEMO01', '5001', 12, '부산지점', '0519872222', '1'),
  ('DEMO01', '5001', 13, '대전지점', '0424443333', '0'),   -- not in use
  ('DEMO01', '5001', 14, '인천지점', '0325554444', '1'),
  ('DEMO01', '5002', 21, '대구지점', '0537775555', '1'),
  ('TEST02', '5001', 11, '본사',     '0212340000', '1');

INSERT INTO tb_buz_customer_info
  (comp_id, cti_q_exten, customer_id, customer_name, customer_type, call_cnt,
   u_user, u_time, d_yn, cti_branch_code)
VALUES
  ('DEMO01', '5001', '01011112222', '01011112222', '3', 4, 'AG01', NOW(), 'N', 12);

-- ---------------------------------------------------------------------------
-- System settings and CRM call servers
-- ---------------------------------------------------------------------------
INSERT INTO cti_system_info (comp_id, system_id, use_vms, ltapi_use, ltapi_prefix, c2d) VALUES
  ('DEMO01', '01', 3, 1, '9', 1),
  ('DEMO01', '02', 0, 0, '',  0),
  ('TEST02', '01', 1, 0, '',  0);

INSERT INTO cti_tel_server (comp_id, t_code, t_name, t_flag) VALUES
  ('DEMO01', 'MANA', '콜마너',       1),
  ('DEMO01', 'MOCA', '모카소프트',   1),
  ('DEMO01', 'YWCR', 'CRM',          0),   -- not in use
  ('DEMO01', 'NOWN', '나우온플러스', 1),
  ('TEST02', 'TCRM', '시험 CRM',     1);

-- ---------------------------------------------------------------------------
-- Call records
-- ---------------------------------------------------------------------------
INSERT INTO cti_call_log
  (comp_id, call_no, service_in_time, call_type, call_result, call_detail_code,
   caller_id, dnis_id, service_no, agent_id, group_id, ext_no, con_memo)
VALUES
  -- today
  ('DEMO01', 1015, TIMESTAMP(@d0, '07:30:00'), '1', '1', NULL,  '01012345678', '0270001000', '15881000',  'AG01', 'G100', '2001', '이른 아침 문의'),
  ('DEMO01', 1001, TIMESTAMP(@d0, '09:05:00'), '1', '1', NULL,  '01012345678', '0270001000', '15881000',  'AG01', 'G100', '2001', '배송 일정 문의, 내일 재통화 요청'),
  ('DEMO01', 1002, TIMESTAMP(@d0, '09:40:00'), '2', '1', NULL,  '15881000',    '01012345678', '15881000', 'AG01', 'G100', '2001', '주문 취소 처리 완료'),
  ('DEMO01', 1003, TIMESTAMP(@d0, '10:15:00'), '1', '1', NULL,  '0311234567',  '0270003000', '16443000',  'AG02', 'G100', '2002', ''),
  ('DEMO01', 1004, TIMESTAMP(@d0, '10:30:00'), '1', '2', NULL,  '01099998888', '0270002000', '15882000',  '',     'G100', '',     ''),
  ('DEMO01', 1005, TIMESTAMP(@d0, '11:00:00'), '1', '3', 'MC0', '01055556666', '0270001000', '15881000',  'AG02', 'G100', '2002', '부재중 - 콜백 필요'),
  ('DEMO01', 1006, TIMESTAMP(@d0, '11:20:00'), '1', '2', 'MC1', '0212345678',  '0270001000', '15881000',  '',     'G100', '',     ''),
  -- yesterday
  ('DEMO01', 1011, TIMESTAMP(@d0 - INTERVAL 1 DAY, '13:00:00'), '1', '1', NULL,  '01012345678', '0270003000', '16443000', 'AG03', 'G200', '2003', '반품 접수'),
  ('DEMO01', 1007, TIMESTAMP(@d0 - INTERVAL 1 DAY, '14:00:00'), '1', '3', 'MC2', '01077778888', '0270003000', '16443000', 'AG03', 'G200', '2003', '콜백 완료'),
  ('DEMO01', 1008, TIMESTAMP(@d0 - INTERVAL 1 DAY, '15:00:00'), '1', '2', 'MC3', '01066667777', '0270004000', '0234564000', '',   'G200', '',     ''),
  ('DEMO01', 1009, TIMESTAMP(@d0 - INTERVAL 1 DAY, '16:00:00'), '1', '2', 'MC4', '01088889999', '0270004000', '0234564000', '',   'G200', '',     '고객 요청으로 보류'),
  ('DEMO01', 1010, TIMESTAMP(@d0 - INTERVAL 1 DAY, '17:00:00'), '1', '3', '',    '0519876543',  '0270003000', '16443000', 'AG03', 'G200', '2003', ''),
  -- two days ago
  ('DEMO01', 1012, TIMESTAMP(@d0 - INTERVAL 2 DAY, '10:00:00'), '1', '1', NULL,  '01012345678', '0270002000', '15882000', 'AG01', 'G100', '2001', '주문 변경'),
  ('DEMO01', 1013, TIMESTAMP(@d0 - INTERVAL 2 DAY, '11:00:00'), '2', '1', NULL,  '16443000',    '0425551234', '16443000', 'AG02', 'G100', '2002', '배송지 확인'),
  -- three days ago: a call whose service is unknown (empty service number)
  ('DEMO01', 1014, TIMESTAMP(@d0 - INTERVAL 3 DAY, '09:30:00'), '1', '1', NULL,  '01033334444', '0270009999', '',         'AG01', 'G100', '2001', ''),
  -- five days ago: the record the memo tests write to
  ('DEMO01', 1020, TIMESTAMP(@d0 - INTERVAL 5 DAY, '15:45:00'), '1', '1', NULL,  '01020203030', '0270004000', '0234564000', 'AG04', 'G200', '2004', '메모 시험용'),
  ('TEST02', 1001, TIMESTAMP(@d0, '09:10:00'),                  '1', '1', NULL,  '01012345678', '0270001000', '15770000', 'AG01', 'G100', '3001', '다른 회사 통화'),
  ('TEST02', 1020, TIMESTAMP(@d0 - INTERVAL 5 DAY, '15:45:00'), '1', '1', NULL,  '01020203030', '0270001000', '15770000', 'AG01', 'G100', '3001', '다른 회사 메모');

-- ---------------------------------------------------------------------------
-- Speed dials
-- ---------------------------------------------------------------------------
INSERT INTO ag_agent_hotnumber (comp_id, agent_id, hotkey, phoneno, name, callback, etc, u_time) VALUES
  ('DEMO01', 'AG01', 5, '0319998888',  '박협력사', '16443000', '', NOW()),
  ('DEMO01', 'AG01', 1, '01012345678', '김고객',   '15881000', '', NOW()),
  ('DEMO01', 'AG01', 2, '0212345678',  '이거래처', '',         '', NOW()),
  ('DEMO01', 'AG02', 1, '01099990000', '최단골',   '',         '', NOW()),
  ('TEST02', 'AG01', 3, '0299998888',  '다른회사', '',         '', NOW());

-- ---------------------------------------------------------------------------
-- Location records. m_addr: Base64 of the address's CP949 bytes.
-- ---------------------------------------------------------------------------
INSERT INTO tbl_dream_join
  (d_idx, comp_id, call_no, flag, m_ani, m_dnis, m_lat, m_lon, m_addr, m_date, m_stats, m_bal, company)
VALUES
  (1, 'DEMO01', 1001, 1, '01012345678', '0270001000', '37.5045', '127.0490',
      REPLACE(TO_BASE64(CONVERT('서울특별시 강남구 테헤란로 152' USING euckr)), CHAR(10), ''),
      DATE_FORMAT(TIMESTAMP(@d0, '09:04:50'), '%Y%m%d%H%i%s'), '1', '1500', 1),
  (2, 'DEMO01', 1001, 1, '01012345678', '0270001000', '37.4979', '127.0276',
      REPLACE(TO_BASE64(CONVERT('서울특별시 강남구 강남대로 396' USING euckr)), CHAR(10), ''),
      DATE_FORMAT(TIMESTAMP(@d0, '09:05:02'), '%Y%m%d%H%i%s'), '1', '2300', 2),
  (3, 'DEMO01', NULL, 0, '01044445555', '0270001000', '35.1796', '129.0756',
      REPLACE(TO_BASE64(CONVERT('부산광역시 연제구 중앙대로 1001' USING euckr)), CHAR(10), ''),
      DATE_FORMAT(TIMESTAMP(@d0, '08:59:00'), '%Y%m%d%H%i%s'), '0', '0', 3),
  (4, 'DEMO01', 1005, 1, '01055556666', '0270001000', '35.1690', '129.1360',
      REPLACE(TO_BASE64(CONVERT('부산광역시 해운대구 센텀중앙로 79' USING euckr)), CHAR(10), ''),
      DATE_FORMAT(TIMESTAMP(@d0, '10:59:55'), '%Y%m%d%H%i%s'), '1', '700', 3),
  (5, 'TEST02', 1001, 1, '01012345678', '0270001000', '37.5665', '126.9780',
      REPLACE(TO_BASE64(CONVERT('서울특별시 중구 세종대로 110' USING euckr)), CHAR(10), ''),
      DATE_FORMAT(TIMESTAMP(@d0, '09:09:00'), '%Y%m%d%H%i%s'), '1', '100', 1);

-- ---------------------------------------------------------------------------
-- CallMart credentials: the newest row (DEMO01's) points at a loopback
-- stand-in for the location-push service.
-- ---------------------------------------------------------------------------
INSERT INTO tb_callmart_auth (idx, comp_id, surl, auth_key) VALUES
  (1, 'TEST02', '127.0.0.1:49443', 'test02-0c41d9'),
  (2, 'DEMO01', '127.0.0.1:49443', 'demo01-7f3a9c2e');

-- ---------------------------------------------------------------------------
-- Block list
-- ---------------------------------------------------------------------------
INSERT INTO cti_black_list (comp_id, ani_num, dnis_num, agent_id) VALUES
  ('DEMO01', '0215449999', '15881000', 'AG01');

-- ---------------------------------------------------------------------------
-- Click-to-dial campaigns, each list closed by an 'END' row
-- ---------------------------------------------------------------------------
INSERT INTO tb_ctd_phone_list (comp_id, agent_id, campain_name, customer_no, dnis) VALUES
  ('DEMO01', 'AG01', '봄맞이 이벤트', '01020000001', '15881000'),
  ('DEMO01', 'AG01', '봄맞이 이벤트', '01020000002', '15881000'),
  ('DEMO01', 'AG01', '봄맞이 이벤트', '01020000003', '15881000'),
  ('DEMO01', 'AG01', '봄맞이 이벤트', '01020000004', '15881000'),
  ('DEMO01', 'AG01', '봄맞이 이벤트', '01020000005', '15881000'),
  ('DEMO01', 'AG01', '봄맞이 이벤트', '01020000006', '15881000'),
  ('DEMO01', 'AG01', '봄맞이 이벤트', '01020000007', '15881000'),
  ('DEMO01', 'AG01', '봄맞이 이벤트', 'END',         'END'),
  ('DEMO01', 'AG02', '해지방어 캠페인', '01030000001', '16443000'),
  ('DEMO01', 'AG02', '해지방어 캠페인', '01030000002', '16443000'),
  ('DEMO01', 'AG02', '해지방어 캠페인', '01030000003', '16443000'),
  ('DEMO01', 'AG02', '해지방어 캠페인', 'END',         'END'),
  ('TEST02', 'AG01', '다른회사 캠페인', '01040000001', '15770000'),
  ('TEST02', 'AG01', '다른회사 캠페인', 'END',         'END');

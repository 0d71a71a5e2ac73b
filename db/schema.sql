-- Tables of the pm62 database.
--
-- Load into the (empty) pm62 database with a client whose character set is
-- utf8mb4, for example:
--   mariadb --default-character-set=utf8mb4 pm62 < schema.sql
--
-- Every table carries the company ID (comp_id) as the first part of its
-- keys: one database serves several call centres, and every procedure
-- filters on the company ID it is given.
--
-- Texts are stored as utf8mb4. The agent desktop connects with the client
-- character set euckr (CP949 on the wire); the server converts in both
-- directions, so Korean texts written by the desktop are stored as Unicode
-- and read back as the same CP949 bytes.
--
-- Flags are the one-character texts 'Y' and 'N' unless a column says
-- otherwise.

ALTER DATABASE CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;

-- Agent groups ("administrators" is the group of the supervisors).
CREATE TABLE cti_group_list (
  comp_id     VARCHAR(20)  NOT NULL,
  group_id    VARCHAR(20)  NOT NULL,
  group_name  VARCHAR(50)  NOT NULL DEFAULT '',
  d_yn        CHAR(1)      NOT NULL DEFAULT 'N',   -- 'Y': deleted
  PRIMARY KEY (comp_id, group_id),
  KEY ix_group_name (comp_id, group_name)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Agents with the options the desktop reads at login.
-- agent_pass holds SHA2(agent_salt || password, 256) in hex; the salt is
-- random per row (see pm62_agent_set_password in procedures.sql).
CREATE TABLE cti_agent_list (
  comp_id              VARCHAR(20)  NOT NULL,
  agent_id             VARCHAR(20)  NOT NULL,
  agent_salt           CHAR(32)     NOT NULL DEFAULT '',
  agent_pass           CHAR(64)     NOT NULL DEFAULT '',
  agent_name           VARCHAR(50)  NOT NULL DEFAULT '',
  agent_type           VARCHAR(10)  NOT NULL DEFAULT '1',
  group_id             VARCHAR(20)  NOT NULL DEFAULT '',
  ext_no               VARCHAR(20)  NOT NULL DEFAULT '',
  d_yn                 CHAR(1)      NOT NULL DEFAULT 'N',   -- 'Y': deleted
  auto_answer_yn       CHAR(1)      NOT NULL DEFAULT 'N',
  auto_answer_seconds  INT          NOT NULL DEFAULT 1,
  callerid_prefix_yn   CHAR(1)      NOT NULL DEFAULT 'N',
  callerid_prefix      VARCHAR(10)  NOT NULL DEFAULT '02',
  number_marking_yn    CHAR(1)      NOT NULL DEFAULT 'N',
  auto_wait_yn         CHAR(1)      NOT NULL DEFAULT 'N',
  auto_wait_seconds    INT          NOT NULL DEFAULT 5,
  agent_level          INT          NOT NULL DEFAULT 1,      -- 6: supervisor menu
  rec_listen           CHAR(1)      NOT NULL DEFAULT 'N',
  rec_listen_an_msg    CHAR(1)      NOT NULL DEFAULT 'N',
  reject_yn            CHAR(1)      NOT NULL DEFAULT 'N',
  login_time           DATETIME(6)  NULL,                    -- last extension update
  PRIMARY KEY (comp_id, agent_id),
  KEY ix_agent_group (comp_id, group_id, agent_name),
  KEY ix_agent_name (comp_id, agent_name)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Which agent answers which ACD group (queue extension).
CREATE TABLE cti_acd_group_list (
  comp_id       VARCHAR(20)  NOT NULL,
  agent_id      VARCHAR(20)  NOT NULL,
  acd_group_dn  VARCHAR(20)  NOT NULL,
  PRIMARY KEY (comp_id, agent_id, acd_group_dn),
  KEY ix_acd_dn (comp_id, acd_group_dn)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Inbound services. One service number may serve several queues, so the
-- row key is idx. cid_server lists the keys of the customer-management
-- programs that get the call record ("mana", "ext7", ...); apple_link
-- switches the location features (a '1' anywhere: map; second character
-- '1': location push); color is a Windows colour value (0x00BBGGRR).
CREATE TABLE tb_buz_contact_info (
  idx            INT          NOT NULL AUTO_INCREMENT,
  comp_id        VARCHAR(20)  NOT NULL,
  service_no     VARCHAR(20)  NOT NULL DEFAULT '',
  buz_name       VARCHAR(100) NOT NULL DEFAULT '',
  dnis_no        VARCHAR(20)  NOT NULL DEFAULT '',
  cti_q_exten    VARCHAR(20)  NOT NULL DEFAULT '',
  cid_server     VARCHAR(100) NOT NULL DEFAULT '',
  db_routing_yn  CHAR(1)      NOT NULL DEFAULT 'N',
  guidance       VARCHAR(500) NOT NULL DEFAULT '',
  color          INT          NOT NULL DEFAULT 0,
  apple_link     VARCHAR(10)  NOT NULL DEFAULT '',
  PRIMARY KEY (idx),
  KEY ix_service_no (comp_id, service_no),
  KEY ix_dnis (comp_id, dnis_no),
  KEY ix_exten (comp_id, cti_q_exten),
  KEY ix_buz_name (comp_id, buz_name)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Per-customer routing: calls of customer_id to the service on cti_q_exten
-- go to the branch cti_branch_code.
CREATE TABLE tb_buz_customer_info (
  idx              INT          NOT NULL AUTO_INCREMENT,
  comp_id          VARCHAR(20)  NOT NULL,
  cti_q_exten      VARCHAR(20)  NOT NULL,
  customer_id      VARCHAR(30)  NOT NULL,
  customer_name    VARCHAR(50)  NOT NULL DEFAULT '',
  customer_desc    VARCHAR(200) NOT NULL DEFAULT '',
  customer_type    VARCHAR(5)   NOT NULL DEFAULT '',     -- '3': call routing
  call_cnt         INT          NOT NULL DEFAULT 0,
  u_user           VARCHAR(20)  NOT NULL DEFAULT '',
  u_time           DATETIME     NULL,
  d_yn             CHAR(1)      NOT NULL DEFAULT 'N',
  cti_branch_code  INT          NOT NULL DEFAULT 0,
  customer_hash    VARCHAR(64)  NOT NULL DEFAULT '',
  PRIMARY KEY (idx),
  UNIQUE KEY ux_customer (comp_id, cti_q_exten, customer_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Routing branches of a service (by its queue extension).
CREATE TABLE tb_buz_branch_info (
  idx               INT          NOT NULL AUTO_INCREMENT,
  comp_id           VARCHAR(20)  NOT NULL,
  cti_q_exten       VARCHAR(20)  NOT NULL,
  branch_code       INT          NOT NULL,
  branch_name       VARCHAR(50)  NOT NULL DEFAULT '',
  branch_target_no  VARCHAR(20)  NOT NULL DEFAULT '',
  branch_valid      CHAR(1)      NOT NULL DEFAULT '1',   -- '1': in use
  PRIMARY KEY (idx),
  UNIQUE KEY ux_branch (comp_id, cti_q_exten, branch_code),
  KEY ix_branch_target (comp_id, cti_q_exten, branch_target_no)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Call records, one per call, keyed by the CTI server's call number.
--   call_type         '1' inbound, '2' outbound (other values: other outbound kinds)
--   call_result       '1' connected, '2' abandoned in the queue,
--                     '3' rang at an agent without being answered
--   call_detail_code  handling state of a missed call: 'MC0' to be taken,
--                     'MC1' waiting, 'MC2' done, 'MC3' in progress,
--                     'MC4' on hold; empty or NULL when not handled yet
--   group_id          the agent's group at the time of the call
--   memo_set          1 when the record has a memo (kept by the server)
-- The history windows and the ring popup search a period for a part of a number
-- or of the memo: ix_call_numbers holds the numbers and whether there is a memo
-- beside the time, so that the period's records are filtered in the index and
-- only those that can match are read. (A database from before it keeps its
-- ix_call_time (comp_id, service_in_time) as well.)
CREATE TABLE cti_call_log (
  comp_id           VARCHAR(20)   NOT NULL,
  call_no           BIGINT        NOT NULL,
  service_in_time   DATETIME      NOT NULL,
  service_out_time  DATETIME      NULL,
  call_type         CHAR(1)       NOT NULL DEFAULT '1',
  call_result       CHAR(1)       NOT NULL DEFAULT '1',
  call_detail_code  VARCHAR(10)   NULL,
  caller_id         VARCHAR(30)   NOT NULL DEFAULT '',
  dnis_id           VARCHAR(30)   NOT NULL DEFAULT '',
  service_no        VARCHAR(20)   NOT NULL DEFAULT '',
  agent_id          VARCHAR(20)   NOT NULL DEFAULT '',
  group_id          VARCHAR(20)   NOT NULL DEFAULT '',
  ext_no            VARCHAR(20)   NOT NULL DEFAULT '',
  con_memo          VARCHAR(2000) NOT NULL DEFAULT '',
  memo_set          TINYINT AS (con_memo <> '') PERSISTENT,
  PRIMARY KEY (comp_id, call_no),
  KEY ix_call_numbers (comp_id, service_in_time, caller_id, dnis_id, service_no, memo_set),
  KEY ix_call_agent (comp_id, agent_id, service_in_time),
  KEY ix_call_group (comp_id, group_id, service_in_time),
  KEY ix_call_result (comp_id, call_result, service_in_time)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- System settings per company; the desktop reads the row '01'.
CREATE TABLE cti_system_info (
  comp_id       VARCHAR(20)  NOT NULL,
  system_id     VARCHAR(5)   NOT NULL,
  use_vms       INT          NOT NULL DEFAULT 0,   -- 1+: queue features, 3+: call routing
  ltapi_use     INT          NOT NULL DEFAULT 0,   -- 1: dial-request socket
  ltapi_prefix  VARCHAR(10)  NOT NULL DEFAULT '',
  c2d           INT          NOT NULL DEFAULT 0,   -- 0: click-to-dial locked
  PRIMARY KEY (comp_id, system_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Customer-management programs (CRM call servers) known to the desktop.
-- t_code is the four-character code the program writes into its frames.
CREATE TABLE cti_tel_server (
  comp_id  VARCHAR(20)  NOT NULL,
  t_code   VARCHAR(4)   NOT NULL,
  t_name   VARCHAR(50)  NOT NULL DEFAULT '',
  t_flag   INT          NOT NULL DEFAULT 1,     -- 1: in use
  PRIMARY KEY (comp_id, t_code),
  KEY ix_tel_flag (comp_id, t_flag)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Speed-dial entries (Ctrl+1 to Ctrl+9) per agent. callback is the
-- service number used as caller ID, empty for the default.
CREATE TABLE ag_agent_hotnumber (
  comp_id   VARCHAR(20)  NOT NULL,
  agent_id  VARCHAR(20)  NOT NULL,
  hotkey    INT          NOT NULL,
  phoneno   VARCHAR(30)  NOT NULL DEFAULT '',
  name      VARCHAR(50)  NOT NULL DEFAULT '',
  callback  VARCHAR(20)  NOT NULL DEFAULT '',
  etc       VARCHAR(100) NOT NULL DEFAULT '',
  u_time    DATETIME     NULL,
  PRIMARY KEY (comp_id, agent_id, hotkey)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Callers' location records, written by the CTI side. call_no is NULL
-- until the record is bound to a call. m_addr holds the address as
-- standard Base64 (RFC 4648, no line breaks) of its CP949 bytes, the code
-- page of the desktop that decodes it. company: location provider 1 to 3.
CREATE TABLE tbl_dream_join (
  d_idx     INT           NOT NULL AUTO_INCREMENT,
  comp_id   VARCHAR(20)   NOT NULL,
  call_no   BIGINT        NULL,
  flag      INT           NOT NULL DEFAULT 0,
  m_ani     VARCHAR(20)   NOT NULL DEFAULT '',
  m_dnis    VARCHAR(20)   NOT NULL DEFAULT '',
  m_lat     VARCHAR(20)   NOT NULL DEFAULT '',
  m_lon     VARCHAR(20)   NOT NULL DEFAULT '',
  m_addr    VARCHAR(1000) NOT NULL DEFAULT '',
  m_date    VARCHAR(32)   NOT NULL DEFAULT '',
  m_stats   VARCHAR(1)    NOT NULL DEFAULT '',
  m_bal     VARCHAR(10)   NOT NULL DEFAULT '',
  company   INT           NOT NULL DEFAULT 0,
  reg_time  DATETIME      NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (d_idx),
  KEY ix_dream_call (comp_id, call_no, d_idx)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Credentials of the CallMart location-push service. The desktop reads the
-- newest row of the whole table (highest idx).
CREATE TABLE tb_callmart_auth (
  idx       INT           NOT NULL AUTO_INCREMENT,
  comp_id   VARCHAR(20)   NOT NULL,
  surl      VARCHAR(200)  NOT NULL DEFAULT '',     -- host[:port] of the service
  auth_key  VARCHAR(200)  NOT NULL DEFAULT '',
  reg_time  DATETIME      NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (idx)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Blocked caller numbers per dialled number (service), digits only.
CREATE TABLE cti_black_list (
  idx       INT          NOT NULL AUTO_INCREMENT,
  comp_id   VARCHAR(20)  NOT NULL,
  ani_num   VARCHAR(30)  NOT NULL,
  dnis_num  VARCHAR(30)  NOT NULL,
  agent_id  VARCHAR(20)  NOT NULL DEFAULT '',
  reg_time  DATETIME     NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (idx),
  UNIQUE KEY ux_black (comp_id, dnis_num, ani_num)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Click-to-dial campaign numbers assigned to agents. Numbers are handed out
-- to the agent in idx order and stamped with hand_time/hand_token (the fetch
-- that handed them out); the desktop stamps dial_time when it dials one. A
-- handed number without dial_time is offered again, before new numbers, until
-- it is dialled. A row whose customer_no is 'END' marks the end of an agent's
-- list: it is never handed out or dialled and follows the agent's remaining
-- numbers when fewer than asked for are left.
CREATE TABLE tb_ctd_phone_list (
  idx           INT              NOT NULL AUTO_INCREMENT,
  comp_id       VARCHAR(20)      NOT NULL,
  agent_id      VARCHAR(20)      NOT NULL,
  campain_name  VARCHAR(100)     NOT NULL DEFAULT '',
  customer_no   VARCHAR(30)      NOT NULL,
  dnis          VARCHAR(20)      NOT NULL DEFAULT '',  -- caller ID for the call
  hand_time     DATETIME         NULL,
  hand_token    BIGINT UNSIGNED  NULL,
  dial_time     DATETIME         NULL,
  PRIMARY KEY (idx),
  KEY ix_ctd_agent (comp_id, agent_id, hand_time, idx),
  KEY ix_ctd_token (hand_token)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- The primary's heartbeat, written every second by the event pm62_heartbeat
-- (procedures.sql; the server's event scheduler must be on). A read replica
-- holds the beat as far as it has replicated, so its age there is the
-- replica's lag (pm62_replica_lag).
CREATE TABLE pm62_heartbeat (
  id    TINYINT      NOT NULL,
  beat  DATETIME(6)  NOT NULL,
  PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

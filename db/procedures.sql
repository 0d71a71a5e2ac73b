-- Stored procedures of the pm62 database: everything the agent desktop
-- reads or writes goes through the Orvanta_ procedures below (plus three
-- plain statements on tb_callmart_auth, tbl_dream_join and NOW()).
--
-- Load after schema.sql, with a client whose character set is utf8mb4 (the
-- status texts below are Korean literals):
--   mariadb --default-character-set=utf8mb4 pm62 < procedures.sql
-- Loading again replaces every procedure and grants the rights below again.
-- The loading account needs the server's administrator rights: it creates
-- roles and names another definer (SET USER or SUPER).
--
-- Rights. Every routine runs with the rights of its definer, the role
-- pm62_definer, which may read and change the rows of this database and run
-- its routines. The accounts of the desktops and the administrators do not
-- hold that role: they reach its rights only through the routines (MariaDB
-- gives a new role only to the account creating it, here the server's
-- administrator). The desktop's account holds the role pm62_desktop,
-- which may run the Orvanta_ procedures and the desktop's three plain
-- statements and nothing else (see the end of this file): it cannot read a
-- password hash or a salt, nor create, change or drop a routine. Setting a
-- password (pm62_agent_set_password) is for the administrators' account
-- (README.md).
--
-- Conventions shared by all procedures:
--   * varComp_id selects the company; no procedure returns or changes rows
--     of another company.
--   * A text filter that is NULL or empty is no filter. Number filters on
--     call records match a part of the stored number; name filters match a
--     part of the name.
--   * varAdmin_id is accepted for the administration programs and does not
--     filter (except in Orvanta_Login_Agent_Inbound_List_Result, where the
--     desktop passes the agent ID in it).
--   * varLimit of 0 or less means no limit.
--   * The call records' searches name the indexes that lead with the company
--     and the time (FORCE INDEX): for a long period, the optimiser otherwise
--     reads the company's records by the company alone, a whole year of them
--     for a number with few calls in that period. A memo search also asks
--     for memo_set, which the index holds, so that only records with a memo
--     are read.
--   * The affected-row count the client sees after CALL is the total of the
--     rows the procedure's statements changed; the desktop takes a count
--     above 0 as "stored".

CREATE ROLE IF NOT EXISTS pm62_definer;
CREATE ROLE IF NOT EXISTS pm62_desktop;
-- "*" is every table and routine of the database being loaded.
GRANT SELECT, INSERT, UPDATE, DELETE, EXECUTE, EVENT ON * TO pm62_definer;

DELIMITER //

-- ---------------------------------------------------------------------------
-- Helpers (not called by the desktop)
-- ---------------------------------------------------------------------------

DROP FUNCTION IF EXISTS pm62_password_hash //
CREATE DEFINER = pm62_definer
FUNCTION pm62_password_hash(p_salt VARCHAR(64), p_password VARCHAR(100))
RETURNS CHAR(64) DETERMINISTIC
  -- Hex SHA-256 of salt followed by the password's UTF-8 bytes.
  RETURN SHA2(CONCAT(p_salt, p_password), 256) //

DROP PROCEDURE IF EXISTS pm62_agent_set_password //
CREATE DEFINER = pm62_definer PROCEDURE pm62_agent_set_password(
  IN varComp_id   VARCHAR(20),
  IN varAgent_id  VARCHAR(20),
  IN varAgent_Pass VARCHAR(100))
BEGIN
  -- Gives the agent a fresh random salt and stores the salted hash.
  DECLARE v_salt CHAR(32) DEFAULT LOWER(HEX(RANDOM_BYTES(16)));
  UPDATE cti_agent_list
     SET agent_salt = v_salt,
         agent_pass = pm62_password_hash(v_salt, varAgent_Pass)
   WHERE comp_id = varComp_id AND agent_id = varAgent_id;
END //

DROP FUNCTION IF EXISTS pm62_row_limit //
CREATE DEFINER = pm62_definer FUNCTION pm62_row_limit(p_limit INT)
RETURNS BIGINT UNSIGNED DETERMINISTIC
  RETURN IF(p_limit IS NULL OR p_limit <= 0, 18446744073709551615, p_limit) //

DROP FUNCTION IF EXISTS pm62_service_name //
CREATE DEFINER = pm62_definer
FUNCTION pm62_service_name(p_comp_id VARCHAR(20), p_service_no VARCHAR(20))
RETURNS VARCHAR(100) READS SQL DATA
  -- Name of a service number; a number shared by several queues takes the
  -- name of its first service.
  RETURN IFNULL((SELECT s.buz_name FROM tb_buz_contact_info s
                  WHERE s.comp_id = p_comp_id AND s.service_no = p_service_no
                  ORDER BY s.idx LIMIT 1), '') //

-- ---------------------------------------------------------------------------
-- Login
-- ---------------------------------------------------------------------------

DROP PROCEDURE IF EXISTS Orvanta_Login_Agent //
CREATE DEFINER = pm62_definer PROCEDURE Orvanta_Login_Agent(
  IN varGroup_id   VARCHAR(20),
  IN varAgent_id   VARCHAR(20),
  IN varAgent_Pass VARCHAR(100),
  IN varD_Yn       VARCHAR(1),
  IN varAdmin_id   VARCHAR(20),
  IN varComp_id    VARCHAR(20))
BEGIN
  -- One row for a live agent whose ID (exact, case included) and password
  -- match; no row otherwise. Deleted agents never log in, whatever varD_Yn
  -- says.
  SELECT auto_answer_yn, auto_answer_seconds, callerid_prefix_yn,
         callerid_prefix, group_id, number_marking_yn, auto_wait_yn,
         auto_wait_seconds, agent_level, rec_listen, rec_listen_an_msg,
         reject_yn
    FROM cti_agent_list
   WHERE comp_id = varComp_id
     AND agent_id = varAgent_id COLLATE utf8mb4_bin
     AND d_yn = 'N'
     AND agent_pass = pm62_password_hash(agent_salt, varAgent_Pass)
     AND (IFNULL(varGroup_id, '') = '' OR group_id = varGroup_id);
END //

DROP PROCEDURE IF EXISTS Orvanta_Login_Agent_Inbound_List_Result //
CREATE DEFINER = pm62_definer PROCEDURE Orvanta_Login_Agent_Inbound_List_Result(
  IN varAdmin_id VARCHAR(20),
  IN varComp_id  VARCHAR(20))
BEGIN
  -- The services ringing on the ACD groups of the agent varAdmin_id.
  SELECT g.acd_group_dn, s.dnis_no, s.service_no, s.buz_name, s.cid_server,
         s.db_routing_yn, s.guidance, s.color, s.apple_link
    FROM cti_acd_group_list g
    JOIN tb_buz_contact_info s
      ON s.comp_id = g.comp_id AND s.cti_q_exten = g.acd_group_dn
   WHERE g.comp_id = varComp_id AND g.agent_id = varAdmin_id
   ORDER BY s.service_no DESC, s.idx;
END //

DROP PROCEDURE IF EXISTS Orvanta_SystemInfo_result //
CREATE DEFINER = pm62_definer PROCEDURE Orvanta_SystemInfo_result(
  IN varSystem_id VARCHAR(5),
  IN varAdmin_id  VARCHAR(20),
  IN varComp_id   VARCHAR(20))
BEGIN
  SELECT use_vms, ltapi_use, c2d, ltapi_prefix
    FROM cti_system_info
   WHERE comp_id = varComp_id AND system_id = varSystem_id;
END //

DROP PROCEDURE IF EXISTS Orvanta_Tel_Server_result //
CREATE DEFINER = pm62_definer PROCEDURE Orvanta_Tel_Server_result(
  IN varFlag    INT,
  IN varComp_id VARCHAR(20))
BEGIN
  SELECT t_code, t_name, t_flag
    FROM cti_tel_server
   WHERE comp_id = varComp_id AND t_flag = varFlag
   ORDER BY t_code;
END //

DROP PROCEDURE IF EXISTS Orvanta_Login_Agent_Update //
CREATE DEFINER = pm62_definer PROCEDURE Orvanta_Login_Agent_Update(
  IN varAgent_id VARCHAR(20),
  IN varExt_No   VARCHAR(20),
  IN varComp_id  VARCHAR(20))
BEGIN
  -- Records the extension the agent logged in at. The login time makes
  -- every login change the row, also at the same extension.
  UPDATE cti_agent_list
     SET ext_no = IFNULL(varExt_No, ''), login_time = NOW(6)
   WHERE comp_id = varComp_id AND agent_id = varAgent_id COLLATE utf8mb4_bin;
END //

-- ---------------------------------------------------------------------------
-- Agents and groups
-- ---------------------------------------------------------------------------

DROP PROCEDURE IF EXISTS Orvanta_List_Agent_result //
CREATE DEFINER = pm62_definer PROCEDURE Orvanta_List_Agent_result(
  IN varGroup_id VARCHAR(20),
  IN varAgent_id VARCHAR(20),
  IN varAdmin_id VARCHAR(20),
  IN varComp_id  VARCHAR(20))
BEGIN
  -- Live agents of live groups.
  SELECT a.agent_id, a.agent_name, a.agent_type, a.group_id, g.group_name
    FROM cti_agent_list a
    JOIN cti_group_list g
      ON g.comp_id = a.comp_id AND g.group_id = a.group_id AND g.d_yn = 'N'
   WHERE a.comp_id = varComp_id AND a.d_yn = 'N'
     AND (IFNULL(varGroup_id, '') = '' OR a.group_id = varGroup_id)
     AND (IFNULL(varAgent_id, '') = '' OR a.agent_id = varAgent_id)
   ORDER BY g.group_name, a.group_id, a.agent_name, a.agent_id;
END //

DROP PROCEDURE IF EXISTS Orvanta_List_Agent_Only_result //
CREATE DEFINER = pm62_definer PROCEDURE Orvanta_List_Agent_Only_result(
  IN varGroup_id VARCHAR(20),
  IN varAgent_id VARCHAR(20),
  IN varAdmin_id VARCHAR(20),
  IN varComp_id  VARCHAR(20))
BEGIN
  SELECT agent_id, agent_name, ext_no
    FROM cti_agent_list
   WHERE comp_id = varComp_id AND d_yn = 'N'
     AND (IFNULL(varGroup_id, '') = '' OR group_id = varGroup_id)
     AND (IFNULL(varAgent_id, '') = '' OR agent_id = varAgent_id)
   ORDER BY agent_name, agent_id;
END //

DROP PROCEDURE IF EXISTS Orvanta_List_AgentGroup_result //
CREATE DEFINER = pm62_definer PROCEDURE Orvanta_List_AgentGroup_result(
  IN varGroup_id      VARCHAR(20),
  IN varGroup_Id_Name VARCHAR(50),
  IN varComp_id       VARCHAR(20))
BEGIN
  -- varGroup_Id_Name matches a part of the group's ID or name.
  SELECT group_id, group_name
    FROM cti_group_list
   WHERE comp_id = varComp_id AND d_yn = 'N'
     AND (IFNULL(varGroup_id, '') = '' OR group_id = varGroup_id)
     AND (IFNULL(varGroup_Id_Name, '') = ''
          OR INSTR(group_id, varGroup_Id_Name) > 0
          OR INSTR(group_name, varGroup_Id_Name) > 0)
   ORDER BY group_name, group_id;
END //

DROP PROCEDURE IF EXISTS Orvanta_Setting_Agent_BlackList_Insert //
CREATE DEFINER = pm62_definer PROCEDURE Orvanta_Setting_Agent_BlackList_Insert(
  IN varAni_Num  VARCHAR(30),
  IN varDNIS_Num VARCHAR(30),
  IN varAgent_id VARCHAR(20),
  IN varComp_id  VARCHAR(20))
BEGIN
  -- Blocks the caller for the dialled number: 1 row for a new entry; a
  -- number blocked again is renewed (who and when), 2 rows (removed and
  -- added). An empty caller number registers nothing (0 rows).
  IF IFNULL(varAni_Num, '') <> '' THEN
    DELETE FROM cti_black_list
     WHERE comp_id = varComp_id AND dnis_num = IFNULL(varDNIS_Num, '')
       AND ani_num = varAni_Num;
    INSERT INTO cti_black_list (comp_id, ani_num, dnis_num, agent_id, reg_time)
    VALUES (varComp_id, varAni_Num, IFNULL(varDNIS_Num, ''),
            IFNULL(varAgent_id, ''), NOW());
  END IF;
END //

-- ---------------------------------------------------------------------------
-- Services, routing, speed dials
-- ---------------------------------------------------------------------------

DROP PROCEDURE IF EXISTS Orvanta_List_Inbound_result //
CREATE DEFINER = pm62_definer PROCEDURE Orvanta_List_Inbound_result(
  IN varExten     VARCHAR(20),
  IN varServiceNo VARCHAR(20),
  IN varDnis_id   VARCHAR(20),
  IN varBizname   VARCHAR(100),
  IN varAdmin_id  VARCHAR(20),
  IN varComp_id   VARCHAR(20))
BEGIN
  SELECT service_no, buz_name
    FROM tb_buz_contact_info
   WHERE comp_id = varComp_id
     AND (IFNULL(varExten, '') = '' OR cti_q_exten = varExten)
     AND (IFNULL(varServiceNo, '') = '' OR service_no = varServiceNo)
     AND (IFNULL(varDnis_id, '') = '' OR dnis_no = varDnis_id)
     AND (IFNULL(varBizname, '') = '' OR INSTR(buz_name, varBizname) > 0)
   ORDER BY cti_q_exten, idx;
END //

DROP PROCEDURE IF EXISTS Orvanta_List_Inbound_Count //
CREATE DEFINER = pm62_definer PROCEDURE Orvanta_List_Inbound_Count(
  IN varServiceNo VARCHAR(20),
  IN varAdmin_id  VARCHAR(20),
  IN varComp_id   VARCHAR(20))
BEGIN
  SELECT COUNT(*) AS cnt
    FROM tb_buz_contact_info
   WHERE comp_id = varComp_id AND service_no = varServiceNo;
END //

DROP PROCEDURE IF EXISTS Orvanta_List_Inbound_Only_result //
CREATE DEFINER = pm62_definer PROCEDURE Orvanta_List_Inbound_Only_result(
  IN varDnis_id  VARCHAR(20),
  IN varAdmin_id VARCHAR(20),
  IN varComp_id  VARCHAR(20))
BEGIN
  SELECT buz_name, service_no, cti_q_exten, db_routing_yn, guidance,
         cid_server, apple_link AS Apple_Link
    FROM tb_buz_contact_info
   WHERE comp_id = varComp_id AND dnis_no = varDnis_id
   ORDER BY idx;
END //

DROP PROCEDURE IF EXISTS Orvanta_List_Administrators_Authority_result //
CREATE DEFINER = pm62_definer PROCEDURE Orvanta_List_Administrators_Authority_result(
  IN varServiceNo VARCHAR(20),
  IN varBizname   VARCHAR(100),
  IN varAdmin_id  VARCHAR(20),
  IN varComp_id   VARCHAR(20))
BEGIN
  -- The company's services usable as caller ID, searched by a part of the
  -- number and/or the name.
  SELECT buz_name, service_no
    FROM tb_buz_contact_info
   WHERE comp_id = varComp_id
     AND (IFNULL(varServiceNo, '') = '' OR INSTR(service_no, varServiceNo) > 0)
     AND (IFNULL(varBizname, '') = '' OR INSTR(buz_name, varBizname) > 0)
   ORDER BY buz_name, service_no, idx;
END //

DROP PROCEDURE IF EXISTS Orvanta_Setting_Customer_Branch_Result //
CREATE DEFINER = pm62_definer PROCEDURE Orvanta_Setting_Customer_Branch_Result(
  IN varExten        VARCHAR(20),
  IN varBranch_valid VARCHAR(1),
  IN varAdmin_id     VARCHAR(20),
  IN varComp_id      VARCHAR(20))
BEGIN
  SELECT branch_name, branch_target_no, branch_code
    FROM tb_buz_branch_info
   WHERE comp_id = varComp_id AND cti_q_exten = varExten
     AND (IFNULL(varBranch_valid, '') = '' OR branch_valid = varBranch_valid)
   ORDER BY branch_target_no, branch_code;
END //

DROP PROCEDURE IF EXISTS Orvanta_Setting_Customer_IUD //
CREATE DEFINER = pm62_definer PROCEDURE Orvanta_Setting_Customer_IUD(
  IN varIDX             INT,
  IN varCti_q_exten     VARCHAR(20),
  IN varCustomer_id     VARCHAR(30),
  IN varCustomer_name   VARCHAR(50),
  IN varCustomer_desc   VARCHAR(200),
  IN varCustomer_type   VARCHAR(5),
  IN varCall_cnt        INT,
  IN varU_user          VARCHAR(20),
  IN varU_time          VARCHAR(30),
  IN varD_yn            VARCHAR(1),
  IN varCti_branch_code INT,
  IN varCustomer_hash   VARCHAR(64),
  IN varAdmin_id        VARCHAR(20),
  IN varComp_id         VARCHAR(20),
  IN varFlag            INT)
BEGIN
  -- varFlag 0: insert the customer's entry for the service, or update the
  -- existing one (the call count of an existing entry is kept). Other flags
  -- belong to the administration program and are refused here.
  DECLARE v_time DATETIME DEFAULT IFNULL(CAST(NULLIF(varU_time, '') AS DATETIME), NOW());
  IF IFNULL(varFlag, 0) <> 0 THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Orvanta_Setting_Customer_IUD: unsupported varFlag';
  END IF;
  INSERT INTO tb_buz_customer_info
         (comp_id, cti_q_exten, customer_id, customer_name, customer_desc,
          customer_type, call_cnt, u_user, u_time, d_yn, cti_branch_code,
          customer_hash)
  VALUES (varComp_id, varCti_q_exten, varCustomer_id, IFNULL(varCustomer_name, ''),
          IFNULL(varCustomer_desc, ''), IFNULL(varCustomer_type, ''),
          IFNULL(varCall_cnt, 0), IFNULL(varU_user, ''), v_time,
          IFNULL(NULLIF(varD_yn, ''), 'N'), IFNULL(varCti_branch_code, 0),
          IFNULL(varCustomer_hash, ''))
  ON DUPLICATE KEY UPDATE
          customer_name   = VALUES(customer_name),
          customer_desc   = VALUES(customer_desc),
          customer_type   = VALUES(customer_type),
          u_user          = VALUES(u_user),
          u_time          = VALUES(u_time),
          d_yn            = VALUES(d_yn),
          cti_branch_code = VALUES(cti_branch_code),
          customer_hash   = VALUES(customer_hash);
END //

DROP PROCEDURE IF EXISTS Orvanta_List_Agent_Hotnumber_result //
CREATE DEFINER = pm62_definer PROCEDURE Orvanta_List_Agent_Hotnumber_result(
  IN varAgent_id VARCHAR(20),
  IN varComp_id  VARCHAR(20))
BEGIN
  SELECT hotkey, phoneno, name, callback
    FROM ag_agent_hotnumber
   WHERE comp_id = varComp_id AND agent_id = varAgent_id
   ORDER BY hotkey;
END //

DROP PROCEDURE IF EXISTS Orvanta_List_Agent_Hotnumber_SIU //
CREATE DEFINER = pm62_definer PROCEDURE Orvanta_List_Agent_Hotnumber_SIU(
  IN varAgent_id  VARCHAR(20),
  IN varHotkey    INT,
  IN varPhoneNo   VARCHAR(30),
  IN varName      VARCHAR(50),
  IN varCallback  VARCHAR(20),
  IN varEtc       VARCHAR(100),
  IN varAdmin_id  VARCHAR(20),
  IN varComp_id   VARCHAR(20))
BEGIN
  -- Stores (inserts or replaces) the agent's entry for one key 1 to 9.
  IF varHotkey IS NULL OR varHotkey NOT BETWEEN 1 AND 9 THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Orvanta_List_Agent_Hotnumber_SIU: varHotkey must be 1 to 9';
  END IF;
  INSERT INTO ag_agent_hotnumber (comp_id, agent_id, hotkey, phoneno, name, callback, etc, u_time)
  VALUES (varComp_id, varAgent_id, varHotkey, IFNULL(varPhoneNo, ''), IFNULL(varName, ''),
          IFNULL(varCallback, ''), IFNULL(varEtc, ''), NOW())
  ON DUPLICATE KEY UPDATE
          phoneno  = VALUES(phoneno),
          name     = VALUES(name),
          callback = VALUES(callback),
          etc      = VALUES(etc),
          u_time   = VALUES(u_time);
END //

-- ---------------------------------------------------------------------------
-- Call records
-- ---------------------------------------------------------------------------

DROP PROCEDURE IF EXISTS Orvanta_Log_Calldata_result //
CREATE DEFINER = pm62_definer PROCEDURE Orvanta_Log_Calldata_result(
  IN varServiceStart VARCHAR(30),
  IN varServiceEnd   VARCHAR(30),
  IN varGroup_id     VARCHAR(20),
  IN varAgent_id     VARCHAR(20),
  IN varCaller_id    VARCHAR(30),
  IN varDnis_id      VARCHAR(30),
  IN varCon_memo     VARCHAR(200),
  IN varCall_type    VARCHAR(5),
  IN varAdmin_id     VARCHAR(20),
  IN varLimit        INT,
  IN varComp_id      VARCHAR(20))
BEGIN
  -- Call records of the period matching every given filter, newest first.
  -- varCall_type '1' selects inbound calls, any other value every other
  -- kind. The called-number filter also matches the service number.
  DECLARE v_start DATETIME DEFAULT CAST(NULLIF(varServiceStart, '') AS DATETIME);
  DECLARE v_end   DATETIME DEFAULT CAST(NULLIF(varServiceEnd, '') AS DATETIME);
  DECLARE v_limit BIGINT UNSIGNED DEFAULT pm62_row_limit(varLimit);

  SELECT pm62_service_name(l.comp_id, l.service_no) AS buz_name,
         IFNULL(g.group_name, '') AS group_name,
         IFNULL(a.agent_name, '') AS agent_name,
         l.service_in_time, l.call_type, l.caller_id, l.service_no,
         l.dnis_id, l.con_memo, l.call_no, l.agent_id
    FROM cti_call_log l FORCE INDEX (ix_call_numbers, ix_call_agent, ix_call_group, ix_call_result)
    LEFT JOIN cti_agent_list a ON a.comp_id = l.comp_id AND a.agent_id = l.agent_id
    LEFT JOIN cti_group_list g ON g.comp_id = l.comp_id AND g.group_id = l.group_id
   WHERE l.comp_id = varComp_id
     AND (v_start IS NULL OR l.service_in_time >= v_start)
     AND (v_end IS NULL OR l.service_in_time <= v_end)
     AND (IFNULL(varGroup_id, '') = '' OR l.group_id = varGroup_id)
     AND (IFNULL(varAgent_id, '') = '' OR l.agent_id = varAgent_id)
     AND (IFNULL(varCaller_id, '') = '' OR INSTR(l.caller_id, varCaller_id) > 0)
     AND (IFNULL(varDnis_id, '') = '' OR INSTR(l.dnis_id, varDnis_id) > 0
          OR INSTR(l.service_no, varDnis_id) > 0)
     AND (IFNULL(varCon_memo, '') = ''
          OR (l.memo_set = 1 AND INSTR(l.con_memo, varCon_memo) > 0))
     AND (IFNULL(varCall_type, '') = ''
          OR (varCall_type = '1' AND l.call_type = '1')
          OR (varCall_type <> '1' AND l.call_type <> '1'))
   ORDER BY l.service_in_time DESC, l.call_no DESC
   LIMIT v_limit;
END //

DROP PROCEDURE IF EXISTS Orvanta_Log_Calldata_RingPopup_result //
CREATE DEFINER = pm62_definer PROCEDURE Orvanta_Log_Calldata_RingPopup_result(
  IN varServiceStart VARCHAR(30),
  IN varServiceEnd   VARCHAR(30),
  IN varGroup_id     VARCHAR(20),
  IN varAgent_id     VARCHAR(20),
  IN varCaller_id    VARCHAR(30),
  IN varDnis_id      VARCHAR(30),
  IN varCon_memo     VARCHAR(200),
  IN varCall_type    VARCHAR(5),
  IN varAdmin_id     VARCHAR(20),
  IN varLimit        INT,
  IN varComp_id      VARCHAR(20))
BEGIN
  -- The earlier calls of one customer for the ring popup: the popup passes
  -- the caller's number as both varCaller_id and varDnis_id, so a record
  -- matches when either number filter matches (calls from and to the
  -- customer). The other filters work as in Orvanta_Log_Calldata_result.
  DECLARE v_start DATETIME DEFAULT CAST(NULLIF(varServiceStart, '') AS DATETIME);
  DECLARE v_end   DATETIME DEFAULT CAST(NULLIF(varServiceEnd, '') AS DATETIME);
  DECLARE v_limit BIGINT UNSIGNED DEFAULT pm62_row_limit(varLimit);
  DECLARE v_caller VARCHAR(30) DEFAULT IFNULL(varCaller_id, '');
  DECLARE v_dnis   VARCHAR(30) DEFAULT IFNULL(varDnis_id, '');

  SELECT l.call_no, l.service_in_time, IFNULL(a.agent_name, '') AS agent_name,
         l.call_type, l.caller_id, l.service_no, l.dnis_id, l.con_memo
    FROM cti_call_log l FORCE INDEX (ix_call_numbers, ix_call_agent, ix_call_group, ix_call_result)
    LEFT JOIN cti_agent_list a ON a.comp_id = l.comp_id AND a.agent_id = l.agent_id
   WHERE l.comp_id = varComp_id
     AND (v_start IS NULL OR l.service_in_time >= v_start)
     AND (v_end IS NULL OR l.service_in_time <= v_end)
     AND (IFNULL(varGroup_id, '') = '' OR l.group_id = varGroup_id)
     AND (IFNULL(varAgent_id, '') = '' OR l.agent_id = varAgent_id)
     AND ((v_caller = '' AND v_dnis = '')
          OR (v_caller <> '' AND INSTR(l.caller_id, v_caller) > 0)
          OR (v_dnis <> '' AND (INSTR(l.dnis_id, v_dnis) > 0
                                OR INSTR(l.service_no, v_dnis) > 0)))
     AND (IFNULL(varCon_memo, '') = ''
          OR (l.memo_set = 1 AND INSTR(l.con_memo, varCon_memo) > 0))
     AND (IFNULL(varCall_type, '') = ''
          OR (varCall_type = '1' AND l.call_type = '1')
          OR (varCall_type <> '1' AND l.call_type <> '1'))
   ORDER BY l.service_in_time DESC, l.call_no DESC
   LIMIT v_limit;
END //

DROP PROCEDURE IF EXISTS Orvanta_Log_misscall_result //
CREATE DEFINER = pm62_definer PROCEDURE Orvanta_Log_misscall_result(
  IN varServiceStart VARCHAR(30),
  IN varServiceEnd   VARCHAR(30),
  IN varGroup_id     VARCHAR(20),
  IN varAgent_id     VARCHAR(20),
  IN varCaller_id    VARCHAR(30),
  IN varDnis_id      VARCHAR(30),
  IN varAdmin_id     VARCHAR(20),
  IN varLimit        INT,
  IN varComp_id      VARCHAR(20))
BEGIN
  -- Calls that were not connected (abandoned or not answered) and are still
  -- to be taken (no handling code, 'MC0') or done ('MC2'), newest first,
  -- with the handling state as a text.
  DECLARE v_start DATETIME DEFAULT CAST(NULLIF(varServiceStart, '') AS DATETIME);
  DECLARE v_end   DATETIME DEFAULT CAST(NULLIF(varServiceEnd, '') AS DATETIME);
  DECLARE v_limit BIGINT UNSIGNED DEFAULT pm62_row_limit(varLimit);

  SELECT pm62_service_name(l.comp_id, l.service_no) AS buz_name,
         l.service_in_time, l.caller_id, l.service_no, l.dnis_id,
         CASE l.call_detail_code
           WHEN 'MC0' THEN '접수대기'
           WHEN 'MC1' THEN '처리대기'
           WHEN 'MC2' THEN '처리완료'
           WHEN 'MC3' THEN '처리중'
           WHEN 'MC4' THEN '처리보류'
           ELSE '접수대기'
         END AS status,
         l.con_memo,
         IFNULL(a.agent_name, '') AS agent_name,
         IFNULL(g.group_name, '') AS group_name,
         l.call_no
    FROM cti_call_log l FORCE INDEX (ix_call_numbers, ix_call_agent, ix_call_group, ix_call_result)
    LEFT JOIN cti_agent_list a ON a.comp_id = l.comp_id AND a.agent_id = l.agent_id
    LEFT JOIN cti_group_list g ON g.comp_id = l.comp_id AND g.group_id = l.group_id
   WHERE l.comp_id = varComp_id
     AND l.call_result IN ('2', '3')
     AND (l.call_detail_code IS NULL OR l.call_detail_code IN ('', 'MC0', 'MC2'))
     AND (v_start IS NULL OR l.service_in_time >= v_start)
     AND (v_end IS NULL OR l.service_in_time <= v_end)
     AND (IFNULL(varGroup_id, '') = '' OR l.group_id = varGroup_id)
     AND (IFNULL(varAgent_id, '') = '' OR l.agent_id = varAgent_id)
     AND (IFNULL(varCaller_id, '') = '' OR INSTR(l.caller_id, varCaller_id) > 0)
     AND (IFNULL(varDnis_id, '') = '' OR INSTR(l.dnis_id, varDnis_id) > 0
          OR INSTR(l.service_no, varDnis_id) > 0)
   ORDER BY l.service_in_time DESC, l.call_no DESC
   LIMIT v_limit;
END //

DROP PROCEDURE IF EXISTS Orvanta_Log_Calldata_RingPopup_Update //
CREATE DEFINER = pm62_definer PROCEDURE Orvanta_Log_Calldata_RingPopup_Update(
  IN varCall_No   BIGINT,
  IN varCon_memo  VARCHAR(2000),
  IN varAdmin_id  VARCHAR(20),
  IN varComp_id   VARCHAR(20))
BEGIN
  UPDATE cti_call_log
     SET con_memo = IFNULL(varCon_memo, '')
   WHERE comp_id = varComp_id AND call_no = varCall_No;
END //

-- ---------------------------------------------------------------------------
-- Location records
-- ---------------------------------------------------------------------------

DROP PROCEDURE IF EXISTS Orvanta_List_DreamJoin_Agent_result //
CREATE DEFINER = pm62_definer PROCEDURE Orvanta_List_DreamJoin_Agent_result(
  IN varCallNo  BIGINT,
  IN varComp_id VARCHAR(20))
BEGIN
  -- The newest location record bound to the call.
  SELECT d_idx, m_ani, m_dnis, m_lat, m_lon, m_addr, m_date, m_stats,
         m_bal, company
    FROM tbl_dream_join
   WHERE comp_id = varComp_id AND call_no = varCallNo
   ORDER BY d_idx DESC
   LIMIT 1;
END //

-- ---------------------------------------------------------------------------
-- Click-to-dial
-- ---------------------------------------------------------------------------

DROP PROCEDURE IF EXISTS Orvanta_CTD_Get_PhoneNo //
CREATE DEFINER = pm62_definer PROCEDURE Orvanta_CTD_Get_PhoneNo(
  IN varDcnt     INT,
  IN varAgent_id VARCHAR(20),
  IN varComp_id  VARCHAR(20))
BEGIN
  -- The agent's next varDcnt numbers in list order: first the numbers handed
  -- out to the agent earlier and not dialled yet, then as many new ones as
  -- are needed to fill up, which are stamped as handed out. So a reload after
  -- one dial offers the other numbers of the last answer again and one new
  -- one, and no number is lost (not even when a call ends half-way: what was
  -- stamped is offered by the next call). The agent's 'END' row follows the
  -- numbers when fewer than varDcnt were left; once every number is dialled
  -- each call returns only the 'END' row.
  DECLARE v_count   BIGINT UNSIGNED DEFAULT GREATEST(IFNULL(varDcnt, 0), 0);
  DECLARE v_pending BIGINT UNSIGNED DEFAULT 0;
  DECLARE v_offset  BIGINT UNSIGNED DEFAULT 0;
  DECLARE v_token   BIGINT UNSIGNED DEFAULT UUID_SHORT();
  DECLARE v_last    INT DEFAULT NULL;
  DECLARE v_lock    VARCHAR(64)
    DEFAULT CONCAT('pm62_ctd:', IFNULL(varComp_id, ''), ':', IFNULL(varAgent_id, ''));
  DECLARE CONTINUE HANDLER FOR NOT FOUND SET v_last = NULL;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION
  BEGIN
    DO RELEASE_LOCK(v_lock);
    RESIGNAL;
  END;

  IF v_count > 0 THEN
    -- One fetch or dial stamp of an agent at a time (desks of the same agent
    -- may work at once): each sees the other's stamps, and no more new
    -- numbers are handed out than the count.
    IF IFNULL(GET_LOCK(v_lock, 10), 0) <> 1 THEN
      SIGNAL SQLSTATE '45000'
        SET MESSAGE_TEXT = 'the agent''s click-to-dial list is busy';
    END IF;
    SELECT COUNT(*) INTO v_pending
      FROM tb_ctd_phone_list
     WHERE comp_id = varComp_id AND agent_id = varAgent_id
       AND hand_time IS NOT NULL AND dial_time IS NULL
       AND customer_no <> 'END';
    IF v_pending < v_count THEN
      -- v_last is the idx of the last new number to hand out (NULL when
      -- fewer are left than needed: hand out all of them).
      SET v_offset = v_count - v_pending - 1;
      SELECT idx INTO v_last
        FROM tb_ctd_phone_list
       WHERE comp_id = varComp_id AND agent_id = varAgent_id
         AND hand_time IS NULL AND customer_no <> 'END'
       ORDER BY idx
       LIMIT 1 OFFSET v_offset;
      UPDATE tb_ctd_phone_list
         SET hand_time = NOW(), hand_token = v_token
       WHERE comp_id = varComp_id AND agent_id = varAgent_id
         AND hand_time IS NULL AND customer_no <> 'END'
         AND (v_last IS NULL OR idx <= v_last);
    END IF;
  END IF;

  SELECT Campain_name, Customer_no, Dnis
    FROM (SELECT 0 AS is_end, idx, campain_name AS Campain_name,
                 customer_no AS Customer_no, dnis AS Dnis
            FROM tb_ctd_phone_list
           WHERE comp_id = varComp_id AND agent_id = varAgent_id
             AND hand_time IS NOT NULL AND dial_time IS NULL
             AND customer_no <> 'END'
          UNION ALL
          SELECT 1, idx, campain_name, customer_no, dnis
            FROM tb_ctd_phone_list
           WHERE comp_id = varComp_id AND agent_id = varAgent_id
             AND customer_no = 'END') AS offered
   ORDER BY is_end, idx
   LIMIT v_count;
  DO RELEASE_LOCK(v_lock);
END //

DROP PROCEDURE IF EXISTS Orvanta_CTD_Set_Dialed //
CREATE DEFINER = pm62_definer PROCEDURE Orvanta_CTD_Set_Dialed(
  IN varCustomer_no VARCHAR(30),
  IN varAgent_id    VARCHAR(20),
  IN varComp_id     VARCHAR(20))
BEGIN
  -- Stamps the agent's number as dialled: the first row of that number that
  -- was handed out to the agent and not dialled yet (none for a number never
  -- handed out, one dialled already, or 'END'). A dialled number is never
  -- offered again. The call's affected-row count is 1 when a row was
  -- stamped, else 0.
  DECLARE v_idx  INT DEFAULT NULL;
  DECLARE v_lock VARCHAR(64)
    DEFAULT CONCAT('pm62_ctd:', IFNULL(varComp_id, ''), ':', IFNULL(varAgent_id, ''));
  DECLARE handed CURSOR FOR
    SELECT idx FROM tb_ctd_phone_list
     WHERE comp_id = varComp_id AND agent_id = varAgent_id
       AND customer_no = varCustomer_no AND customer_no <> 'END'
       AND hand_time IS NOT NULL AND dial_time IS NULL
     ORDER BY idx
     LIMIT 1;
  DECLARE CONTINUE HANDLER FOR NOT FOUND SET v_idx = NULL;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION
  BEGIN
    DO RELEASE_LOCK(v_lock);
    RESIGNAL;
  END;

  -- Taken like Orvanta_CTD_Get_PhoneNo takes it.
  IF IFNULL(GET_LOCK(v_lock, 10), 0) <> 1 THEN
    SIGNAL SQLSTATE '45000'
      SET MESSAGE_TEXT = 'the agent''s click-to-dial list is busy';
  END IF;
  OPEN handed;
  FETCH handed INTO v_idx;
  CLOSE handed;
  IF v_idx IS NOT NULL THEN
    UPDATE tb_ctd_phone_list SET dial_time = NOW() WHERE idx = v_idx;
  END IF;
  DO RELEASE_LOCK(v_lock);
END //

-- ---------------------------------------------------------------------------
-- Read replicas
-- ---------------------------------------------------------------------------

DROP FUNCTION IF EXISTS pm62_replica_lag //
CREATE DEFINER = pm62_definer FUNCTION pm62_replica_lag()
RETURNS BIGINT READS SQL DATA
  -- Seconds since the newest heartbeat this server holds: on a replica, how
  -- far it lags behind the primary; NULL before the first beat.
  RETURN (SELECT TIMESTAMPDIFF(SECOND, beat, NOW(6)) FROM pm62_heartbeat WHERE id = 1) //

DROP EVENT IF EXISTS pm62_heartbeat //
CREATE DEFINER = pm62_definer EVENT pm62_heartbeat
  ON SCHEDULE EVERY 1 SECOND STARTS CURRENT_TIMESTAMP + INTERVAL 1 SECOND
  DO REPLACE INTO pm62_heartbeat (id, beat) VALUES (1, NOW(6)) //

DELIMITER ;

-- ---------------------------------------------------------------------------
-- The desktop's rights
-- ---------------------------------------------------------------------------

-- Dropping a routine drops the rights granted on it, so every load grants
-- them again.
GRANT EXECUTE ON PROCEDURE Orvanta_Login_Agent TO pm62_desktop;
GRANT EXECUTE ON PROCEDURE Orvanta_Login_Agent_Inbound_List_Result TO pm62_desktop;
GRANT EXECUTE ON PROCEDURE Orvanta_SystemInfo_result TO pm62_desktop;
GRANT EXECUTE ON PROCEDURE Orvanta_Tel_Server_result TO pm62_desktop;
GRANT EXECUTE ON PROCEDURE Orvanta_Login_Agent_Update TO pm62_desktop;
GRANT EXECUTE ON PROCEDURE Orvanta_List_Agent_result TO pm62_desktop;
GRANT EXECUTE ON PROCEDURE Orvanta_List_Agent_Only_result TO pm62_desktop;
GRANT EXECUTE ON PROCEDURE Orvanta_List_AgentGroup_result TO pm62_desktop;
GRANT EXECUTE ON PROCEDURE Orvanta_Setting_Agent_BlackList_Insert TO pm62_desktop;
GRANT EXECUTE ON PROCEDURE Orvanta_List_Inbound_result TO pm62_desktop;
GRANT EXECUTE ON PROCEDURE Orvanta_List_Inbound_Count TO pm62_desktop;
GRANT EXECUTE ON PROCEDURE Orvanta_List_Inbound_Only_result TO pm62_desktop;
GRANT EXECUTE ON PROCEDURE Orvanta_List_Administrators_Authority_result TO pm62_desktop;
GRANT EXECUTE ON PROCEDURE Orvanta_Setting_Customer_Branch_Result TO pm62_desktop;
GRANT EXECUTE ON PROCEDURE Orvanta_Setting_Customer_IUD TO pm62_desktop;
GRANT EXECUTE ON PROCEDURE Orvanta_List_Agent_Hotnumber_result TO pm62_desktop;
GRANT EXECUTE ON PROCEDURE Orvanta_List_Agent_Hotnumber_SIU TO pm62_desktop;
GRANT EXECUTE ON PROCEDURE Orvanta_Log_Calldata_result TO pm62_desktop;
GRANT EXECUTE ON PROCEDURE Orvanta_Log_Calldata_RingPopup_result TO pm62_desktop;
GRANT EXECUTE ON PROCEDURE Orvanta_Log_misscall_result TO pm62_desktop;
GRANT EXECUTE ON PROCEDURE Orvanta_Log_Calldata_RingPopup_Update TO pm62_desktop;
GRANT EXECUTE ON PROCEDURE Orvanta_List_DreamJoin_Agent_result TO pm62_desktop;
GRANT EXECUTE ON PROCEDURE Orvanta_CTD_Get_PhoneNo TO pm62_desktop;
GRANT EXECUTE ON PROCEDURE Orvanta_CTD_Set_Dialed TO pm62_desktop;
GRANT EXECUTE ON FUNCTION pm62_replica_lag TO pm62_desktop;

-- The plain statements: "SELECT NOW() AS mytime" needs no right;
-- "SELECT * FROM tb_callmart_auth ORDER BY idx DESC Limit 1" reads the
-- location-push credentials; "UPDATE tbl_dream_join SET call_no = ?, flag = ?
-- WHERE d_idx = ?" binds a location record to a call.
GRANT SELECT ON TABLE tb_callmart_auth TO pm62_desktop;
GRANT SELECT (d_idx), UPDATE (call_no, flag) ON TABLE tbl_dream_join TO pm62_desktop;

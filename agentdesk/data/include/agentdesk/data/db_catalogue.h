// Every database statement of the desktop: the procedure calls with their named
// parameters in the order the procedures take them, the plain statements, and the
// columns the desktop reads from each. Windows run them through RunQuery
// (db_query.h) and never write a statement text themselves.
//
// Every procedure takes the company ID (varComp_id).
#pragma once

#include "agentdesk/data/db_query.h"

namespace agentdesk::sql {

// Login.
inline constexpr DbStatement Orvanta_Login_Agent{
    "Call Orvanta_Login_Agent(:varGroup_id, :varAgent_id, :varAgent_Pass, :varD_Yn, :varAdmin_id, :varComp_id );",
    "auto_answer_yn, auto_answer_seconds, callerid_prefix_yn, callerid_prefix, group_id, number_marking_yn, "
    "auto_wait_yn, auto_wait_seconds, agent_level, rec_listen, rec_listen_an_msg, reject_yn"};
// Takes only the admin and company IDs. Its nine columns cover one inbound service per row.
inline constexpr DbStatement Orvanta_Login_Agent_Inbound_List_Result{
    "Call Orvanta_Login_Agent_Inbound_List_Result(:varAdmin_id, :varComp_id );",
    "acd_group_dn, dnis_no, service_no, buz_name, cid_server, db_routing_yn, guidance, color, apple_link"};
// Its columns share names with the session's UseVMS, LTapiUse, C2DAllowed and LTapiPrefix. Note
// that c2d comes before ltapi_prefix.
inline constexpr DbStatement Orvanta_SystemInfo_result{
    "Call Orvanta_SystemInfo_result(:varSystem_id, :varAdmin_id, :varComp_id );",
    "use_vms, ltapi_use, c2d, ltapi_prefix"};
// Filtered by varFlag. The three t_ columns are the fields TTel_Client notes.
inline constexpr DbStatement Orvanta_Tel_Server_result{
    "Call Orvanta_Tel_Server_result(:varFlag, :varComp_id );", "t_code, t_name, t_flag"};
// A plain statement without parameters that reads the server's clock as the single column mytime.
inline constexpr DbStatement SelectNow{"SELECT NOW() AS mytime", "mytime"};
// On a read replica: how many seconds it lags behind the primary (NULL: not known).
inline constexpr DbStatement SelectReplicaLag{"SELECT pm62_replica_lag() AS lag", "lag"};
// No extension column: TAgent_List2 takes Extension from the CTI server's list.
inline constexpr DbStatement Orvanta_List_Agent_result{
    "Call Orvanta_List_Agent_result(:varGroup_id, :varAgent_id, :varAdmin_id, :varComp_id );",
    "agent_id, agent_name, agent_type, group_id, group_name"};
// Returns no rows, so success shows only in affectedRows.
inline constexpr DbStatement Orvanta_Login_Agent_Update{
    "Call Orvanta_Login_Agent_Update(:varAgent_id, :varExt_No, :varComp_id );", ""};

// Data module.
inline constexpr DbStatement Orvanta_List_Inbound_result{
    "Call Orvanta_List_Inbound_result(:varExten, :varServiceNo, :varDnis_id, :varBizname, :varAdmin_id, "
    ":varComp_id );",
    "service_no, buz_name"};
// One procedure, read for the database extensions or for the agent filter.
inline constexpr DbStatement Orvanta_List_Agent_Only_result_Ext{
    "Call Orvanta_List_Agent_Only_result(:varGroup_id, :varAgent_id, :varAdmin_id, :varComp_id );",
    "agent_id, ext_no"};
// The same procedure as the _Ext statement, with only the read columns different. Because every
// listed column must be in the result, the procedure has to return ext_no and agent_name together.
inline constexpr DbStatement Orvanta_List_Agent_Only_result_Name{
    "Call Orvanta_List_Agent_Only_result(:varGroup_id, :varAgent_id, :varAdmin_id, :varComp_id );",
    "agent_id, agent_name"};
inline constexpr DbStatement Orvanta_List_AgentGroup_result{
    "Call Orvanta_List_AgentGroup_result(:varGroup_id, :varGroup_Id_Name, :varComp_id );",
    "group_id, group_name"};
// Fifteen parameters and no rows. Any parameter the caller leaves out is sent as NULL.
inline constexpr DbStatement Orvanta_Setting_Customer_IUD{
    "Call Orvanta_Setting_Customer_IUD(:varIDX, :varCti_q_exten, :varCustomer_id, :varCustomer_name, "
    ":varCustomer_desc, :varCustomer_type, :varCall_cnt, :varU_user, :varU_time, :varD_yn, :varCti_branch_code, "
    ":varCustomer_hash, :varAdmin_id, :varComp_id, :varFlag );",
    ""};
// d_idx is the key that UpdateDreamJoinCall matches when it binds a location record to a call.
inline constexpr DbStatement Orvanta_List_DreamJoin_Agent_result{
    "Call Orvanta_List_DreamJoin_Agent_result(:varCallNo, :varComp_id );",
    "d_idx, m_ani, m_dnis, m_lat, m_lon, m_addr, m_date, m_stats, m_bal, company"};
// A single cnt column, so the result is read as one integer per row.
inline constexpr DbStatement Orvanta_List_Inbound_Count{
    "Call Orvanta_List_Inbound_Count(:varServiceNo, :varAdmin_id, :varComp_id );", "cnt"};
inline constexpr DbStatement Orvanta_Log_Calldata_RingPopup_Update{
    "Call Orvanta_Log_Calldata_RingPopup_Update(:varCall_No, :varCon_memo, :varAdmin_id, :varComp_id );",
    ""};
// SELECT * reads every column, but only auth_key and surl must be present. The ORDER BY with Limit
// 1 keeps just the row with the highest idx.
inline constexpr DbStatement SelectCallMartAuth{
    "SELECT * FROM tb_callmart_auth ORDER BY idx DESC Limit 1", "auth_key, surl"};
inline constexpr DbStatement Orvanta_Setting_Agent_BlackList_Insert{
    "Call Orvanta_Setting_Agent_BlackList_Insert(:varAni_Num, :varDNIS_Num, :varAgent_id, :varComp_id );",
    ""};

// Call dialogs and ring popup.
inline constexpr DbStatement Orvanta_List_Administrators_Authority_result{
    "Call Orvanta_List_Administrators_Authority_result(:varServiceNo, :varBizname, :varAdmin_id, :varComp_id );",
    "buz_name, service_no"};
// The four columns line up with SpeedDial's hotkey, phone, name and callback.
inline constexpr DbStatement Orvanta_List_Agent_Hotnumber_result{
    "Call Orvanta_List_Agent_Hotnumber_result(:varAgent_id, :varComp_id );",
    "hotkey, phoneno, name, callback"};
// Eight parameters. SpeedDial has no field for varEtc, so that value comes from the caller
// separately or goes as NULL.
inline constexpr DbStatement Orvanta_List_Agent_Hotnumber_SIU{
    "Call Orvanta_List_Agent_Hotnumber_SIU(:varAgent_id, :varHotkey, :varPhoneNo, :varName, :varCallback, :varEtc, "
    ":varAdmin_id, :varComp_id );",
    ""};
// Seven columns must be present even though ServiceLookup has no field for Apple_Link.
inline constexpr DbStatement Orvanta_List_Inbound_Only_result{
    "Call Orvanta_List_Inbound_Only_result(:varDnis_id, :varAdmin_id, :varComp_id );",
    "buz_name, service_no, cti_q_exten, db_routing_yn, guidance, cid_server, Apple_Link"};
// Reads both service_no and dnis_id, because TodaysCall falls back to dnis_id when service_no is
// empty. varLimit caps the rows.
inline constexpr DbStatement Orvanta_Log_Calldata_RingPopup_result{
    "Call Orvanta_Log_Calldata_RingPopup_result(:varServiceStart, :varServiceEnd, :varGroup_id, :varAgent_id, "
    ":varCaller_id, :varDnis_id, :varCon_memo, :varCall_type, :varAdmin_id, :varLimit, :varComp_id );",
    "call_no, service_in_time, agent_name, call_type, caller_id, service_no, dnis_id, con_memo"};
// Binds a location record to a call. The three integers are bound like every other
// parameter.
inline constexpr DbStatement UpdateDreamJoinCall{
    "UPDATE tbl_dream_join SET call_no = :call_no, flag = :flag WHERE d_idx = :d_idx ", ""};
// varBranch_valid selects which branches of the queue extension are returned.
inline constexpr DbStatement Orvanta_Setting_Customer_Branch_Result{
    "Call Orvanta_Setting_Customer_Branch_Result(:varExten, :varBranch_valid, :varAdmin_id, :varComp_id );",
    "branch_name, branch_target_no, branch_code"};
// varDcnt is the number of campaign numbers asked for. Column names such as Campain_name match
// without case.
inline constexpr DbStatement Orvanta_CTD_Get_PhoneNo{
    "Call Orvanta_CTD_Get_PhoneNo(:varDcnt, :varAgent_id, :varComp_id );",
    "Campain_name, Customer_no, Dnis"};
// Returns no rows. affectedRows is 1 when a number was marked and 0 when none was.
inline constexpr DbStatement Orvanta_CTD_Set_Dialed{
    "Call Orvanta_CTD_Set_Dialed(:varCustomer_no, :varAgent_id, :varComp_id );", ""};

// History windows: the call log and the customer log read one procedure, the missed-call
// log the other.
inline constexpr DbStatement Orvanta_Log_Calldata_result{
    "Call Orvanta_Log_Calldata_result(:varServiceStart, :varServiceEnd, :varGroup_id, :varAgent_id, :varCaller_id, "
    ":varDnis_id, :varCon_memo, :varCall_type, :varAdmin_id, :varLimit, :varComp_id );",
    "buz_name, group_name, agent_name, service_in_time, call_type, caller_id, service_no, dnis_id, con_memo, "
    "call_no, agent_id"};
// Unlike Orvanta_Log_Calldata_result, it takes no varCon_memo or varCall_type, so nine parameters
// in all.
inline constexpr DbStatement Orvanta_Log_misscall_result{
    "Call Orvanta_Log_misscall_result(:varServiceStart, :varServiceEnd, :varGroup_id, :varAgent_id, :varCaller_id, "
    ":varDnis_id, :varAdmin_id, :varLimit, :varComp_id );",
    "buz_name, service_in_time, caller_id, service_no, dnis_id, status, con_memo, agent_name, group_name, "
    "call_no"};

}  // namespace agentdesk::sql

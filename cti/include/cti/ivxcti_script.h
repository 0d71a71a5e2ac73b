// The interface the CTI server serves and the agent desktop calls, declared in the script
// language of the RPC library. Both ends load this same text.
#pragma once

// A raw string literal, so the tab-indented lines reach the script parser byte for byte without
// escaping. The text has three sections in this order: properties (string and variant attributes),
// methods (each returning int, every parameter marked IN or OUT, with the list queries handing
// back a count and a variant through OUT parameters) and events (each returning void with IN
// parameters only). Any change to a name, type, parameter order or direction alters what both
// sides expect, and the text must still be accepted by the library's script parser.
inline constexpr const char* kIvxctiScript = R"(interface IVXCTI {
properties:
		string SATTR_AGENT_ID;
		string SATTR_AGENT_NAME;
		string SATTR_GROUP_ID;
		string SATTR_GROUP_NAME;
		string SATTR_LAST_LOGIN_TIME;
		variant VATTR_CALL_INFO;
		variant VATTR_QUEUE_INFO;
		variant VATTR_QUEUE_SIMPLE_INFO_V1;
methods:
		int Login(IN string strID, IN string strPassword, IN string strExtension);
		int ChangeState(IN string strStateCode);
		int Answer(void);
		int Hold(void);
		int Mute(void);
		int Hangup(void);
		int AgentLbsPlay(void);
		int PlayDTMF(IN string strDigits);
		int Transfer(IN string strExtension);
		int TransferEx(IN string strTarget, IN int iMode);
		int TransferQx(IN string strTarget, IN string strAgentID, IN int iMode);
		int InterceptQx(IN string strTarget, IN string strAgentID, IN int iMode);
		int Conference(IN string strExtension);
		int ConferenceEx(IN string strTarget, IN int iMode);
		int SetCallerID(IN string strCallerID);
		int MakeCall(IN string strExtension);
		int MakeCallEx(IN string strTarget, IN int iMode, IN int iDoRecord, IN int iOutboundType);
		int UpdateQuery(IN string strTableName, IN string strSetClause);
		int GetAgentList(IN string strGroupID, IN string strACDGroupDN, IN int iIsLogined, OUT int iNumOfList, OUT variant varAgentList);
		int GetAgentListV2(IN string strGroupID, IN string strACDGroupDN, IN int iIsLogined, OUT int iNumOfList, OUT variant varTKVList_AgentList);
		int GetQueueSimpleInfoV1(OUT variant varTKVList_QueueSimpleInfoV1);
		int AdminLogin(IN string strID, IN string strPassword, IN string strExtension);
		int AdminGetAgentStateAll(IN string strGroupID, IN string strACDGroupDN, OUT int iNumOfList, OUT variant varAgentList);
		int AdminGetAgentStateAllV2(IN string strGroupID, IN string strACDGroupDN, OUT int iNumOfList, OUT variant varTKVList_AgentList);
		int ForceHangup(IN string strAgentID);
		int ForceIntercept(IN string strAgentID,IN string strTarget);
		int AgentRecordFile(IN string AgentID,IN string Exten,IN string Ridx);
		int AgentPlayStop(IN string AgentID,IN string Exten);
events:
		void OnLoginOk(void);
		void OnLoginFail(IN int iErrorCode);
		void OnRing(IN string strCallID, IN string strOriginANI, IN string strANI, IN string strDNIS, IN string strUserData, IN variant varTKVList_CallAttachedData);
		void OnHangup(void);
		void OnChangeState(IN string strStateCode);
		void OnLbsResp(IN string strReturnCode);
}
)";

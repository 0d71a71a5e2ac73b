/* A host written in C: starts the CTI server program it is given, then drives the control
 * through its C interface end to end (script, connection, Korean parameters, calls,
 * output values, TKVLists, events, string buffers, closing). Built in the tree against the
 * rpcctl target, and outside it against the installed library found by pkg-config.
 *
 * Usage: c_host <server program>. Exit status 0 when every check held. */
#define _POSIX_C_SOURCE 200809L

#include <rpcctl/rpcctl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* Passed to posix_spawn so the server runs with this process's environment. */
extern char** environ;

/* The CHECK macros increment this instead of stopping, so one run reports every failed check, and
   main exits 1 if any failed. */
static int failures = 0;

#define CHECK(cond)                                                            \
  do {                                                                         \
    if (!(cond)) {                                                             \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                              \
    }                                                                          \
  } while (0)

/* Both sides are cast to long so one %ld format fits every integer result. For example, a return
   of -10999 against an expected 1 prints both numbers. */
#define CHECK_INT(actual, expected)                                                             \
  do {                                                                                          \
    const long a_ = (long)(actual), e_ = (long)(expected);                                      \
    if (a_ != e_) {                                                                             \
      fprintf(stderr, "%s:%d: %s is %ld, expected %ld\n", __FILE__, __LINE__, #actual, a_, e_); \
      ++failures;                                                                               \
    }                                                                                           \
  } while (0)

/* Both arguments go straight to strcmp and fprintf, so neither may be NULL. */
#define CHECK_STR(actual, expected)                                                          \
  do {                                                                                       \
    if (strcmp((actual), (expected)) != 0) {                                                 \
      fprintf(stderr, "%s:%d: %s is \"%s\", expected \"%s\"\n", __FILE__, __LINE__, #actual, \
              (actual), (expected));                                                         \
      ++failures;                                                                            \
    }                                                                                        \
  } while (0)

/* The part of the CTI interface this host uses. */
static const char kScript[] =
    "interface IVXCTI {\n"
    "methods:\n"
    "  int Login(IN string strID, IN string strPassword, IN string strExtension);\n"
    "  int GetAgentListV2(IN string strGroupID, IN string strACDGroupDN, IN int iIsLogined,\n"
    "                     OUT int iNumOfList, OUT variant varTKVList_AgentList);\n"
    "events:\n"
    "  void OnLoginOk(void);\n"
    "  void OnRing(IN string strCallID, IN string strOriginANI, IN string strANI,\n"
    "              IN string strDNIS, IN string strUserData,\n"
    "              IN variant varTKVList_CallAttachedData);\n"
    "}\n";

/* ---- the server program ---------------------------------------------------------- */

struct server {
  pid_t pid;
  int input; /* its standard input: closing it ends the server */
  /* Stays 0 unless the server's first output line names a positive port. */
  int port;
};

/* Connects the server's standard input and output to two pipes and reads one line such as "PORT
   40123", which yields port 40123. Returns 0 only when a positive port was read. */
static int server_start(const char* program, struct server* s) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  /* The child drops its copy of its input's write end, so closing s->input later leaves no writer
     and the server sees end of file. */
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  char* argv[] = {(char*)program, NULL};
  const int rc = posix_spawn(&s->pid, program, &actions, NULL, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  /* Closing the parent's copy of the output write end lets fgets see end of file if the server
     exits without writing, instead of blocking. */
  close(out[1]);
  s->input = in[1];
  if (rc != 0) {
    close(out[0]);
    return -1;
  }
  FILE* output = fdopen(out[0], "r");
  char line[64] = "";
  s->port = 0;
  if (output == NULL || fgets(line, sizeof line, output) == NULL ||
      sscanf(line, "PORT %d", &s->port) != 1) {
    s->port = 0;
  }
  /* After the port line, the host reads no more of the server's output. */
  if (output != NULL) fclose(output);
  return s->port > 0 ? 0 : -1;
}

/* Closing the input pipe ends the server, and waitpid reaps it; the exit status is not checked. */
static void server_stop(struct server* s) {
  int status = 0;
  close(s->input);
  waitpid(s->pid, &status, 0);
}

/* ---- events ----------------------------------------------------------------------- */

struct seen {
  /* Kept so the handler can read event parameters through the same control. */
  rpcctl_control* ctl;
  int connected;
  int closed;
  int loginOk;
  int rings;
  char userData[64];
  char callId[32];
  /* Holds the handle of the list built from the ring's attached data. The run counts any value
     above zero as valid. */
  short attached;
  int destroyInConnect; /* destroy the handle from inside onRemoteConnected */
};

/* Called from inside rpcctl calls: onRemoteConnected during RemoteConnect, and server events
   during Dispatch. OnRing's parameters are copied out here because the run shows the same query
   yields 0 once the event has passed. */
static void on_event(void* user, int eventId, const char* eventName) {
  struct seen* s = user;
  switch (eventId) {
    case RPCCTL_EVENT_onRemoteConnected:
      ++s->connected;
      /* Destroys the control from within its own callback. The second part of run expects
         RemoteConnect to still return 1 afterwards. */
      if (s->destroyInConnect) rpcctl_Destroy(s->ctl);
      break;
    case RPCCTL_EVENT_onRemoteClosed:
      ++s->closed;
      break;
    case RPCCTL_EVENT_onRPCEvent:
      if (strcmp(eventName, "OnLoginOk") == 0) ++s->loginOk;
      if (strcmp(eventName, "OnRing") == 0) {
        ++s->rings;
        rpcctl_GetEventParamString(s->ctl, "strUserData", s->userData, sizeof s->userData);
        rpcctl_GetEventParamString(s->ctl, "strCallID", s->callId, sizeof s->callId);
        s->attached = rpcctl_TKVListCreateFromEventParam(s->ctl, "varTKVList_CallAttachedData");
      }
      break;
    default:
      break;
  }
}

static void sleep_ms(long ms) {
  /* Splits milliseconds into seconds and nanoseconds, so 1500 becomes 1 s and 500000000 ns. */
  struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&t, NULL);
}

/* Dispatches until *counter reaches `wanted` or about three seconds have passed. */
static void pump_until(rpcctl_control* ctl, const int* counter, int wanted) {
  /* Makes at most 3000 passes with a 1 ms pause each. The counter is read through a pointer
     because the handler raises it during Dispatch. */
  for (int i = 0; i < 3000 && *counter < wanted; ++i) {
    rpcctl_Dispatch(ctl);
    sleep_ms(1);
  }
}

/* ---- the host --------------------------------------------------------------------- */

static void run(int port) {
  char text[256];
  struct seen seen;
  /* Zeroing sets every counter to 0 and every text buffer to an empty string, so the CHECK_STR
     calls still compare valid strings if no ring arrives. */
  memset(&seen, 0, sizeof seen);
  rpcctl_control* ctl = rpcctl_Create();
  CHECK(ctl != NULL);
  if (ctl == NULL) return;
  seen.ctl = ctl;
  /* Set before connecting, because RemoteConnect fires onRemoteConnected within the call. */
  rpcctl_SetEventHandler(ctl, on_event, &seen);

  /* Properties and the script. */
  CHECK_INT(rpcctl_RemoteConnect(ctl), RPCCTL_ERR_NO_SESSION);
  rpcctl_SetmServerIP(ctl, "127.0.0.1");
  rpcctl_SetmServerPort(ctl, port);
  CHECK_INT(rpcctl_GetmServerIP(ctl, text, sizeof text), 9);
  CHECK_STR(text, "127.0.0.1");
  CHECK_INT(rpcctl_GetmServerPort(ctl), port);
  /* An unfinished interface is refused with a negative result, and the full script then returns 1. */
  CHECK(rpcctl_SetScript(ctl, "interface IVXCTI {") < 0);
  CHECK_INT(rpcctl_SetScript(ctl, kScript), 1);

  /* Connect and log in with a Korean id: the server answers 1 only for CP949 bytes. */
  CHECK_INT(rpcctl_RemoteConnect(ctl), 1);
  /* The count is already 1 when RemoteConnect returns, so the connect event is delivered within
     the call. */
  CHECK_INT(seen.connected, 1);
  CHECK_INT(rpcctl_IsConnected(ctl), 1);
  /* Clears inputs left from any earlier call before this method's parameters are set. */
  CHECK_INT(rpcctl_InputParamReset(ctl), 1);
  CHECK_INT(rpcctl_SetInputParamString(ctl, "strID", "상담원"), 1);
  CHECK_INT(rpcctl_SetInputParamString(ctl, "strPassword", "1234"), 1);
  CHECK_INT(rpcctl_SetInputParamString(ctl, "strExtension", "3001"), 1);
  CHECK_INT(rpcctl_CallMethod(ctl, "Login"), 1);
  CHECK_INT(rpcctl_GetReturnDataInt(ctl), 1);

  /* The server's events arrive through dispatch passes. */
  pump_until(ctl, &seen.rings, 1);
  CHECK_INT(seen.loginOk, 1);
  CHECK_INT(seen.rings, 1);
  CHECK_STR(seen.callId, "C-0001");
  CHECK_STR(seen.userData, "홍길동");
  CHECK(seen.attached > 0);
  /* 9 is the byte length of the three-character value as the host holds it, three bytes per Hangul
     character in this source's encoding. */
  CHECK_INT(rpcctl_TKVListGetString(ctl, seen.attached, "고객명", text, sizeof text), 9);
  CHECK_STR(text, "김철수");
  /* Outside the handler no event is current, so the same read yields length 0. */
  CHECK_INT(rpcctl_GetEventParamString(ctl, "strUserData", text, sizeof text), 0);
  CHECK_INT(rpcctl_GetEventParamInt(ctl, "iLine"), RPCCTL_ERR_PARAM_NOT_FOUND);

  /* Output values and a list from an output variant. */
  rpcctl_InputParamReset(ctl);
  rpcctl_SetInputParamString(ctl, "strGroupID", "G1");
  rpcctl_SetInputParamString(ctl, "strACDGroupDN", "");
  rpcctl_SetInputParamInt(ctl, "iIsLogined", 1);
  CHECK_INT(rpcctl_CallMethod(ctl, "GetAgentListV2"), 1);
  CHECK_INT(rpcctl_GetOutputParamInt(ctl, "iNumOfList"), 2);
  const short agents = rpcctl_TKVListCreateFromOutputParam(ctl, "varTKVList_AgentList");
  /* Lists taken from different parameters get different handles. */
  CHECK(agents > 0 && agents != seen.attached);
  rpcctl_TKVListGetString(ctl, agents, "AGENT_NAME_0", text, sizeof text);
  CHECK_STR(text, "홍길동");

  /* String buffers: the whole length comes back; a copy is cut on a character boundary. */
  char small[5];
  /* With no buffer, the full length 9 still comes back. A five-byte buffer fits the first
     three-byte character and the terminator, while the second character would need 7 bytes, so the
     copy stops at "김". */
  CHECK_INT(rpcctl_TKVListGetString(ctl, agents, "AGENT_NAME_1", NULL, 0), 9);
  CHECK_INT(rpcctl_TKVListGetString(ctl, agents, "AGENT_NAME_1", small, sizeof small), 9);
  CHECK_STR(small, "김");

  /* Lists of the host's own. */
  const short mine = rpcctl_TKVListCreate(ctl);
  CHECK(mine > 0);
  CHECK_INT(rpcctl_TKVListAddInt(ctl, mine, "n", 1), 1);
  /* After two adds under "n", GetInt returns the second value. */
  CHECK_INT(rpcctl_TKVListAddInt(ctl, mine, "n", 2), 1);
  CHECK_INT(rpcctl_TKVListGetInt(ctl, mine, "n"), 2);
  CHECK_INT(rpcctl_TKVListAddString(ctl, mine, "이름", "값"), 1);
  rpcctl_TKVListGetString(ctl, mine, "이름", text, sizeof text);
  CHECK_STR(text, "값");
  CHECK_INT(rpcctl_SetInputParamTKVList(ctl, "varList", mine), 1);
  CHECK_INT(rpcctl_TKVListFree(ctl, mine), 1);
  /* A freed handle is unknown, so freeing it again gives RPCCTL_ERR_TKVLIST_ID. */
  CHECK_INT(rpcctl_TKVListFree(ctl, mine), RPCCTL_ERR_TKVLIST_ID);
  CHECK_INT(rpcctl_TKVListFreeAll(ctl), 1);
  /* FreeAll released every list, including the one built from the output parameter. */
  CHECK_INT(rpcctl_TKVListGetInt(ctl, agents, "n"), RPCCTL_ERR_TKVLIST_ID);

  /* Texts. */
  rpcctl_ErrorCodeToText(ctl, -8, text, sizeof text);
  /* An unknown code still yields text, with the code appended. */
  CHECK_STR(text, "libRPC 에러 메시지 : (Unknown)-ErrorCode=-8");
  rpcctl_GetWireCodePage(ctl, text, sizeof text);
  CHECK_STR(text, "CP949");
  /* A code page name that cannot be used is refused, and the check below it still reads "CP949"
     only because it runs first. */
  CHECK_INT(rpcctl_SetWireCodePage(ctl, "NO-SUCH-CODE-PAGE"), RPCCTL_ERR_PARAM_SET);
  CHECK_INT(rpcctl_AboutBox(ctl), -10999); /* no Qt application in this process */

  /* Closing by the host fires no onRemoteClosed. */
  CHECK_INT(rpcctl_RemoteClose(ctl), 1);
  CHECK_INT(rpcctl_IsConnected(ctl), 0);
  CHECK_INT(seen.closed, 0);
  /* ctl is not used again after this. */
  rpcctl_Destroy(ctl);

  /* A handle destroyed from inside its own event handler lives until the call returns. */
  struct seen second;
  memset(&second, 0, sizeof second);
  second.ctl = rpcctl_Create();
  second.destroyInConnect = 1;
  rpcctl_SetEventHandler(second.ctl, on_event, &second);
  rpcctl_SetmServerIP(second.ctl, "127.0.0.1");
  rpcctl_SetmServerPort(second.ctl, port);
  rpcctl_SetScript(second.ctl, kScript);
  /* second.ctl is not destroyed afterwards, because the handler already destroyed it during this
     call. */
  CHECK_INT(rpcctl_RemoteConnect(second.ctl), 1);
  CHECK_INT(second.connected, 1);

  /* A NULL handle. */
  CHECK_INT(rpcctl_CallMethod(NULL, "Login"), -10999);
  strcpy(text, "x");
  /* With a NULL handle, the buffer is still emptied and 0 is returned, so text changes from "x" to
     "". */
  CHECK_INT(rpcctl_GetReturnDataString(NULL, text, sizeof text), 0);
  CHECK_STR(text, "");
}

/* Exits 2 on wrong usage, 1 when the server fails to start or any check fails, and 0 otherwise.
   The server is stopped after run whatever the checks found. */
int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <server program>\n", argv[0]);
    return 2;
  }
  struct server server;
  if (server_start(argv[1], &server) != 0) {
    fprintf(stderr, "the server program %s did not start\n", argv[1]);
    return 1;
  }
  run(server.port);
  server_stop(&server);
  if (failures == 0) printf("c_host: all checks passed against 127.0.0.1:%d\n", server.port);
  return failures == 0 ? 0 : 1;
}

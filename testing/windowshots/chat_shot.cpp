/*
 * Builds one support chat window and replays a conversation into it, from the stored chat record
 * when that gives rows and from a built-in sample otherwise. The accounts are set first, because
 * the record is looked up by both of them. The window is then made with pointers to both clients,
 * the lines are fed in by type, and the end of the service comes last. Clients and window share
 * one function-local static, so the returned handle stays usable after the call.
 */
#include "testing/windowshots/chat_shot.h"

#include <memory>
#include <vector>

#include "session/CZTChatRecord.h"
#include "session/CZTClient.h"
#include "ui/chat/CZTSupportChatDlg.h"

namespace {

struct ChatShot {
  CZTClient agent;
  CZTClient customer;
  // Declared last, so it is destroyed before the two clients whose addresses Init gave it.
  std::unique_ptr<CZTSupportChatDlg> window;
};

ChatShot& Shot() {
  static ChatShot shot;
  return shot;
}

struct Line {
  int type;
  std::wstring text;
  std::wstring font;  // the record's short form
};

std::vector<Line> StoredLines(const std::wstring& agent, const std::wstring& customer) {
  std::vector<Line> lines;
  CZTChatRecord record;
  std::wstring error;
  std::vector<ZTChatRecordRow> rows;
  // A record that cannot be opened, a failed query and a customer without rows all end as an empty
  // list, which makes the caller use the sample.
  if (!record.Open(error) || !record.QueryPage(agent, customer, 0, 40, rows, error)) return lines;
  for (const ZTChatRecordRow& row : rows) lines.push_back({row.type, row.text, row.font});
  return lines;
}

}  // namespace

HWND OpenChatShot(const std::wstring& customer) {
  ChatShot& shot = Shot();
  shot.agent.SetAccount(L"f00000001");
  shot.agent.login_name = L"demo";
  shot.customer.SetAccount(customer);
  std::vector<Line> lines = StoredLines(shot.agent.GetAccount(), customer);
  if (lines.empty()) {
    lines = {{2, L"你好，我的打印机打不出来了。", L""},
             {1, L"您好，请问打印机显示什么错误？", L""},
             {2, L"亮红灯，纸也放好了。", L"c:0xc0 s:14 n:宋体 b:1"},
             {4, L"您发送了一个窗口抖动。", L""}};
  }
  const std::wstring title = shot.customer.GetDisplayName();
  // The support chat window of the customer's session, as the agent served it.
  shot.window = std::make_unique<CZTSupportChatDlg>(nullptr, false, false);
  shot.window->Init(nullptr, &shot.agent, &shot.customer, nullptr, nullptr);
  if (!shot.window->Create(nullptr, title.c_str(), CZTWindowImplBase::kCreateStyle, 0, 0, 0, 0, 0)) return nullptr;
  // Received lines (2) as the customer's, the agent's own (1) as sent, the rest as status lines.
  for (const Line& line : lines) {
    if (line.type == 2) {
      CZTChatFont font;
      if (!line.font.empty()) font.FromShortText(line.font);
      shot.window->ShowChatMessage(0, line.text, line.font.empty() ? L"" : font.ToText(), {}, L"");
    } else if (line.type == 1) {
      shot.window->SendText(line.text);
    } else {
      // Types 3 to 5 keep their own number, so the sample's 4 stays 4; another type, say 9, is
      // shown as 3.
      shot.window->ShowStatusMessage(line.text, line.type >= 3 && line.type <= 5 ? line.type : 3, false);
    }
  }
  shot.window->OnServiceStarted(false);
  return shot.window->GetHWND();
}

#include "vendor_pages.h"

#include <cstring>

namespace webapisvc {
namespace {

// What every page shares: the page-call helper (a page shown outside the browser host has no
// call object and calls nothing) and reading the query as the page sees it.
constexpr const char* kCommonScript = R"JS(
function hostCall() {
  if (window.vistamere && window.vistamere.call) window.vistamere.call.apply(null, arguments);
}
function queryValue(name) {
  var value = new URLSearchParams(location.search).get(name);
  return value === null ? '' : value;
}
function show(id, text) { document.getElementById(id).textContent = text; }
)JS";

std::string Page(const std::string& title, const std::string& body, const std::string& script) {
  return "<!doctype html><html><head><meta charset=utf-8><title>" + title +
         "</title><style>"
         "body{font-family:sans-serif;font-size:13px;margin:0;background:#f4f7fb;color:#333}"
         "h1{font-size:15px;margin:0;padding:8px 10px;background:#2d8cf0;color:#fff}"
         ".box{padding:8px 10px} button{margin:3px 4px 3px 0} li{margin:4px 0}"
         ".row{display:flex;justify-content:space-between;border-bottom:1px solid #dde;padding:4px 0}"
         "</style></head><body>" +
         body + "<script>" + kCommonScript + script + "</script></body></html>";
}

// The after-service page: the contact's record, with a button for each page call the window
// takes. With selftest=1 it makes every call once as it loads, then the ones the window must
// refuse, in that order, and last CB_OpenTicket "end" so a watcher knows the series is over.
const char* kServiceViewBody = R"HTML(
<h1>服务记录</h1>
<div class=box>
  <div>联系人 <b id=contacter></b> · 会话 <b id=session></b></div>
  <div>公司 <b id=company>未绑定</b></div>
  <div>
    <button id=bind onclick="hostCall('CB_BindCompany')">绑定公司</button>
    <button id=phone onclick="hostCall('CB_ChangeContactPhoneNumber', queryValue('contacter'), '13800000000', '13900000000')">修改电话</button>
    <button id=submit onclick="hostCall('CB_ClickSubmit', queryValue('SessionID'), queryValue('ptId'), 'done')">提交</button>
    <button id=ticket onclick="hostCall('CB_OpenTicket', queryValue('TicketID') || '88')">打开工单</button>
    <button id=info onclick="hostCall('CB_TicketInfo', queryValue('TicketID') || '88', '已开启')">工单信息</button>
    <button id=help onclick="hostCall('JS_OpenUrl', location.origin + '/help/service.html')">帮助</button>
    <button id=close onclick="hostCall('CB_Close')">关闭</button>
  </div>
  <div id=note></div>
</div>)HTML";

const char* kServiceViewScript = R"JS(
show('contacter', queryValue('contacter'));
show('session', queryValue('SessionID'));
window.setCompanyInfo = function (text) { show('company', text); };
window.SetUserInfo = function (text) { show('note', text); };
window.C_create = function (text) { show('note', text); };
if (queryValue('selftest') === '1') {
  hostCall('JS_OpenUrl', 'https://help.example.com/a?b=1');
  hostCall('CB_Close');
  hostCall('CB_BindCompany');
  hostCall('CB_ChangeContactPhoneNumber', 'a1', 'b1', 'c1');
  hostCall('CB_ClickSubmit', 'x', 'y', 'z', 'beyond');
  hostCall('CB_OpenTicket', '88');
  hostCall('CB_TicketInfo', 'x', 'y');
  hostCall('cb_close');
  hostCall('CB_Nothing', 'q');
  hostCall('CB_TicketInfo', 'only-one');
  hostCall('CB_OpenTicket', 'end');
}
)JS";

// The knowledge smart query: a search over a few entries; each result sends its answer to the
// chat as a JSON text (the answer's text also in base64 of its UTF-8 bytes, as "text", the form a
// chat shows). The window calls ctrlSearch with the agent's selected text; sendFirst
// presses the first result's button.
const char* kSmartQueryBody = R"HTML(
<h1>智能搜索</h1>
<div class=box>
  <input id=q style="width:70%"><button id=go>搜索</button>
  <ul id=results style="padding-left:16px"></ul>
</div>)HTML";

const char* kSmartQueryScript = R"JS(
var entries = [
  {title: '如何重置密码', answer: '在登录页点击忘记密码，按提示操作即可。'},
  {title: '远程协助连不上', answer: '请检查网络，并确认客户端已经启动。'},
  {title: 'How to share a file', answer: 'Drag the file into the chat window.'}
];
function base64Utf8(text) {
  var bytes = new TextEncoder().encode(String(text)), binary = '';
  for (var i = 0; i < bytes.length; ++i) binary += String.fromCharCode(bytes[i]);
  return btoa(binary);
}
function search(text) {
  var list = document.getElementById('results');
  list.textContent = '';
  var found = entries.filter(function (e) { return !text || e.title.indexOf(text) >= 0 || e.answer.indexOf(text) >= 0; });
  if (text) found.push({title: '发送搜索内容', answer: text});
  found.forEach(function (entry) {
    var item = document.createElement('li');
    var title = document.createElement('b');
    title.textContent = entry.title;
    var send = document.createElement('button');
    send.textContent = '发送';
    send.className = 'send';
    send.onclick = function () {
      hostCall('JS_SmartQuery', JSON.stringify({q: text, title: entry.title, answer: entry.answer,
                                                text: base64Utf8(entry.answer)}));
    };
    item.appendChild(title);
    item.appendChild(send);
    list.appendChild(item);
  });
}
// The text is searched as it came: the input box shows it without its line breaks.
window.ctrlSearch = function (text) {
  var query = text === undefined ? '' : String(text);
  document.getElementById('q').value = query;
  search(query);
};
window.sendFirst = function () {
  var first = document.querySelector('#results .send');
  if (first) first.click();
};
document.getElementById('go').onclick = function () { search(document.getElementById('q').value); };
search('');
)JS";

// The visit task page of the dispatch window: the task's company (chosen through the window's
// company search, which answers with setCompanyInfo), the colleague who visits, time and state;
// saving posts the task to the server (which keeps it for the order lists, task_store.h) and hands
// the saved task back with JS_CommitDataCloseDlg; a refused save shows the server's reason and
// commits nothing. The save button is a bar along the page's bottom edge. commitTimes(n, state) commits n times in a row in that state without saving,
// as a page gone wrong would.
const char* kSendOrderBody = R"HTML(
<h1>上门任务</h1>
<div class=box>
  <div>工单 <b id=order>新任务</b> · 客服 <b id=agent></b></div>
  <div>上门客服 <input id=servicer size=8></div>
  <div>公司 <b id=company>未选择</b> <button id=search onclick="hostCall('JS_SearchCompany')">选择公司</button></div>
  <div>上门时间 <input id=time value="2026-12-28 09:00"></div>
  <div>状态 <select id=state><option>待接收</option><option>已接收</option><option>已到达</option></select></div>
  <div id=result></div>
  <button id=save style="position:fixed;left:0;bottom:0;width:100%;height:40px;margin:0">保存</button>
</div>)HTML";

const char* kSendOrderScript = R"JS(
show('order', queryValue('custServeID') || '新任务');
show('agent', queryValue('UserName'));
document.getElementById('servicer').value = queryValue('servicerID');
var company = {CompanyId: '', CompanyName: ''};
window.setCompanyInfo = function (text) {
  try { company = JSON.parse(String(text)); } catch (e) { return; }
  show('company', String(company.CompanyName || ''));
};
function fields(id) {
  return {custServeId: id, listType: 4, companyName: String(company.CompanyName || ''), problemType: '上门',
          visitDateTime: document.getElementById('time').value, taskState: document.getElementById('state').value,
          servicerName: document.getElementById('servicer').value};
}
function task() { return JSON.stringify(fields(queryValue('custServeID') || 'T' + Date.now())); }
// The server answers "APIResult;00;<task id>;" for a saved task, "APIResult;01;<reason>;" else.
function save() {
  var form = new URLSearchParams();
  var task = fields(queryValue('custServeID'));
  ['custServeId', 'companyName', 'problemType', 'visitDateTime', 'taskState'].forEach(function (name) {
    form.set(name, String(task[name]));
  });
  form.set('servicerID', task.servicerName);
  form.set('UserName', queryValue('UserName'));
  form.set('PassPhrase', queryValue('PassPhrase'));
  show('result', '保存中');
  fetch('saveOrderServe.php', {method: 'POST', body: form}).then(function (reply) { return reply.text(); })
    .then(function (text) {
      var parts = text.split(';');
      if (parts[0] !== 'APIResult' || parts[1] !== '00' || !parts[2]) {
        show('result', '保存失败: ' + (parts[2] || text));
        return;
      }
      task.custServeId = parts[2];
      show('result', '已保存 ' + parts[2]);
      hostCall('JS_CommitDataCloseDlg', JSON.stringify(task));
    }, function () { show('result', '保存失败'); });
}
document.getElementById('save').onclick = save;
window.clickButton = function (id) { document.getElementById(String(id)).click(); };
window.setServicer = function (id) { document.getElementById('servicer').value = String(id); };
window.commitTimes = function (count, state) {
  if (state !== undefined) document.getElementById('state').value = String(state);
  for (var i = 0; i < Number(count); ++i) hostCall('JS_CommitDataCloseDlg', task());
};
)JS";

// The visitor's browsing trail: the pages the visitor saw; a click asks the window to open one.
const char* kBrowseBody = R"HTML(
<h1>访客浏览轨迹</h1>
<div class=box>
  <div>访客 <b id=visitor></b></div>
  <ul id=trail style="padding-left:16px"></ul>
  <button id=close onclick="hostCall('CB_Close')">收起</button>
</div>)HTML";

const char* kBrowseScript = R"JS(
show('visitor', queryValue('uname'));
var pages = [
  ['首页', 'https://shop.example.com/'],
  ['产品介绍', 'https://shop.example.com/products?id=7&ref=ad'],
  ['联系我们', 'http://shop.example.com/contact']
];
pages.forEach(function (page) {
  var item = document.createElement('li');
  var link = document.createElement('a');
  link.textContent = page[0] + ' ' + page[1];
  link.href = page[1];
  link.onclick = function (event) { event.preventDefault(); hostCall('JS_OpenUrl', page[1]); };
  item.appendChild(link);
  document.getElementById('trail').appendChild(item);
});
window.openFirst = function () { document.querySelector('#trail a').click(); };
window.closePage = function () { document.getElementById('close').click(); };
)JS";

// The customer company's CRM: choosing a company for the customer, or asking for a new one,
// through the embedded browser's window.external. Without a login it shows no company.
const char* kCrmBindBody = R"HTML(
<h1>CRM 公司</h1>
<div class=box>
  <div id=who></div>
  <div id=companies></div>
  <div><input id=newname placeholder="新公司名称"><button id=create>新建公司</button></div>
</div>)HTML";

const char* kCrmBindScript = R"JS(
var agent = queryValue('supportname') || queryValue('supprotname');
var signedIn = agent && (queryValue('authcode') || (queryValue('crmname') && queryValue('pwd')));
var companies = [[17, '华星科技'], [23, '北辰贸易'], [42, 'Acme & Sons']];
if (!signedIn) {
  show('who', '未登录CRM');
} else {
  show('who', '客服 ' + agent);
  companies.forEach(function (company) {
    var row = document.createElement('div');
    row.className = 'row';
    var name = document.createElement('span');
    name.textContent = company[1];
    var pick = document.createElement('button');
    pick.id = 'pick' + company[0];
    pick.textContent = '选择';
    pick.onclick = function () { window.external.JSSearchCompany(company[0], encodeURIComponent(company[1])); };
    row.appendChild(name);
    row.appendChild(pick);
    document.getElementById('companies').appendChild(row);
  });
}
document.getElementById('create').onclick = function () {
  var name = document.getElementById('newname').value;
  if (signedIn && name) window.external.JSCreateCompany(name);
};
)JS";

// The customer's record in the company's CRM, beside a chat.
const char* kCrmExternalBody = R"HTML(
<h1>客户资料 (CRM)</h1>
<div class=box>
  <div class=row><span>客户</span><b id=user></b></div>
  <div class=row><span>客服</span><b id=agent></b></div>
  <div class=row><span>来源</span><b id=type></b></div>
  <div class=row><span>附加信息</span><b id=info></b></div>
  <div id=state></div>
</div>)HTML";

const char* kCrmExternalScript = R"JS(
show('user', queryValue('userId'));
show('agent', queryValue('supportAccount'));
show('type', queryValue('type'));
show('info', queryValue('custominfo'));
show('state', queryValue('authCode') ? '已授权' : '未授权');
)JS";

// The customer's earlier services, as the support chat window shows them.
const char* kServiceRecordBody = R"HTML(
<h1>服务记录</h1>
<div class=box>
  <div>客户 <b id=client></b></div>
  <div class=row><span>2026-12-20 打印机无法打印</span><b>已解决</b></div>
  <div class=row><span>2026-11-02 远程协助安装驱动</span><b>已解决</b></div>
</div>)HTML";

const char* kServiceRecordScript = "show('client', queryValue('ClientID'));";

// The customer company's details; its close button closes the window through window.external.
const char* kCompanyDetailBody = R"HTML(
<h1>公司详情</h1>
<div class=box>
  <div class=row><span>公司编号</span><b id=company></b></div>
  <div class=row><span>服务到期</span><b>2099-12-31</b></div>
  <button id=close onclick="if (window.external.CB_Close) window.external.CB_Close()">关闭</button>
</div>)HTML";

const char* kCompanyDetailScript = "show('company', queryValue('UserID'));";

const char* kDeniedScript = "document.body.appendChild(document.createTextNode('登录已过期'));";

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+' || c == '-') return 62;
  if (c == '/' || c == '_') return 63;
  return -1;
}

bool Base64Decode(const std::string& text, std::string& out) {
  unsigned int bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '=') break;
    const int value = Base64Value(c);
    if (value < 0) return false;
    bits = (bits << 6) | static_cast<unsigned int>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return true;
}

std::string Value(const std::multimap<std::string, std::string>& query, const std::string& name) {
  auto it = query.find(name);
  return it == query.end() ? "" : it->second;
}

bool TokenAccepted(const std::multimap<std::string, std::string>& query, const std::string& pageToken) {
  return pageToken.empty() || Value(query, "PassPhrase") == pageToken;
}

}  // namespace

bool VendorPage(const std::string& path, const std::multimap<std::string, std::string>& query,
                const std::string& pageToken, const std::string& host, PageReply& reply) {
  struct Entry {
    const char* path;
    const char* title;
    const char* body;
    const char* script;
    bool needsToken;
  };
  static const Entry kPages[] = {
      {"/vmt2016/ztapi/embed/custServesView_v5.php", "服务记录", kServiceViewBody, kServiceViewScript, true},
      {"/vmt2016/ztapi/embed/supportIntelligentSearch.php", "智能搜索", kSmartQueryBody, kSmartQueryScript, true},
      {"/vmt2016/ztapi/embed/sendOrderServesView.php", "上门任务", kSendOrderBody, kSendOrderScript, true},
      {"/vmt2016/chat/IMGetBrowse.php", "浏览轨迹", kBrowseBody, kBrowseScript, false},
      {"/vmt2016/ztapi/GetServiceRecord.php", "服务记录", kServiceRecordBody, kServiceRecordScript, true},
      {"/vmt2016/ztapi/showUserInfo_v3_6.php", "公司详情", kCompanyDetailBody, kCompanyDetailScript, true},
      {"/crm/bindcontact.php", "CRM", kCrmBindBody, kCrmBindScript, false},
      {"/crm/external.php", "CRM", kCrmExternalBody, kCrmExternalScript, false},
  };
  for (const Entry& page : kPages) {
    if (path != page.path) continue;
    if (page.needsToken && !TokenAccepted(query, pageToken)) {
      reply.body = Page(page.title, "", kDeniedScript);
      return true;
    }
    reply.body = Page(page.title, page.body, page.script);
    return true;
  }
  if (path == "/vmt2016/ztapi/AutoLogin.php") {
    // The site signs the agent in and goes on to the page named (base64) in "url"; only a page
    // of this site is gone on to.
    std::string target;
    const bool decoded = Base64Decode(Value(query, "url"), target);
    const bool ours = decoded && (target.rfind("http://" + host + "/", 0) == 0 || target.rfind("https://" + host + "/", 0) == 0);
    if (!ours || !TokenAccepted(query, pageToken)) {
      reply.status = ours ? 200 : 400;
      reply.body = Page("AutoLogin", "", kDeniedScript);
      return true;
    }
    reply.status = 302;
    reply.location = target;
    return true;
  }
  const std::string contentPrefix = "/content/show/id/5723/";
  if (path.rfind(contentPrefix, 0) == 0) {
    // The customer-information content: what follows the fixed path names the customer.
    reply.body = Page("客户信息", "<h1>客户信息</h1><div class=box>客户 <b id=who></b></div>",
                      "show('who', decodeURIComponent(location.pathname.substring(" +
                          std::to_string(contentPrefix.size()) + ")));");
    return true;
  }
  if (path == "/help/service.html") {
    reply.body = Page("帮助", "<h1>帮助</h1><div class=box>服务记录的填写说明。</div>", "");
    return true;
  }
  return false;
}

}  // namespace webapisvc

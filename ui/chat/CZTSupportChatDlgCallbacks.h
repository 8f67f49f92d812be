// What the dialogs the support chat window opens report back to it: the company search and the
// CRM bind window of the binding, the charge window, the overdue tip and the company detail page.
// The chat window implements them all; each dialog is given the one it needs. Main thread only.
#pragma once

#include <string>

// The CRM bind window's (CZTCrmBindUserDlgCallBack) and the company detail page's
// (CZTCompanyDetailDlgCallback).
#include "ui/webchat/CZTCompanyDetailDlg.h"
#include "ui/webchat/CZTCrmBindUserDlg.h"
// The charge window's (CZTSelectServiceTypeDlgCallback) and the overdue tip's
// (CZTOverdueTipDlgCallback).
#include "ui/webchat/CZTOverdueTipDlg.h"
#include "ui/webchat/CZTSearchCompanyDlg.h"
#include "ui/webchat/CZTSelectServiceTypeDlg.h"

struct ZTServiceChargeInfo;


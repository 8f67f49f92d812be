// Automation as the pages' script calls the objects a program gives them: the dispatch interface
// with its member ids, and the variants of the arguments and results. Only the kinds of value
// the program's external objects use are here; a text is a wide string.
#pragma once

#include <string>
#include <vector>

#include "windows.h"

typedef LONG DISPID;
typedef unsigned short VARTYPE;
typedef short VARIANT_BOOL;

#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

#define VT_EMPTY 0
#define VT_I4 3
#define VT_BSTR 8
#define VT_BOOL 11
#define VT_UI4 19
#define VT_I8 20
#define VT_INT 22
#define VT_UINT 23

#define DISPATCH_METHOD 0x1
#define DISPATCH_PROPERTYGET 0x2
#define DISPATCH_PROPERTYPUT 0x4

#define DISPID_UNKNOWN (-1)
#define DISP_E_UNKNOWNNAME ((HRESULT)0x80020006L)
#define DISP_E_MEMBERNOTFOUND ((HRESULT)0x80020003L)

struct VARIANT {
  VARTYPE vt = VT_EMPTY;
  LONG lVal = 0;      // VT_I4, VT_UI4, VT_INT and VT_UINT (the bits as they are)
  long long llVal = 0;  // VT_I8
  VARIANT_BOOL boolVal = VARIANT_FALSE;
  std::wstring bstrVal;
};

struct DISPPARAMS {
  VARIANT* rgvarg = nullptr;  // the arguments, last first
  DISPID* rgdispidNamedArgs = nullptr;
  UINT cArgs = 0;
  UINT cNamedArgs = 0;
};

class IDispatch {
 public:
  virtual ~IDispatch() = default;
  // One id for each name (DISPID_UNKNOWN, and DISP_E_UNKNOWNNAME, for a name not known).
  virtual HRESULT GetIDsOfNames(const std::vector<std::wstring>& names, DISPID* ids) = 0;
  virtual HRESULT Invoke(DISPID member, WORD flags, DISPPARAMS* params, VARIANT* result) = 0;
};

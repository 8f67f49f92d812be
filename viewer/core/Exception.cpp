/*
 * Builds viewer exceptions with or without a message text, held in m_message.
 */
#include "viewer/core/Exception.h"

Exception::Exception() = default;

Exception::Exception(const wchar_t* message) : m_message(message) {}

Exception::~Exception() = default;

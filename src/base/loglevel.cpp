/*
 * Defines the five shared levels; entries compare them by address.
 */
#include "base/loglevel.h"

const LogLevel LogLevel::Debug("debug");
const LogLevel LogLevel::Info("info");
const LogLevel LogLevel::Warning("warning");
const LogLevel LogLevel::Error("error");
const LogLevel LogLevel::Fatal("fatal");

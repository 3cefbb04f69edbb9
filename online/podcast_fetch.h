// The podcast component's fetch: one GET through HttpGet that returns the
// whole body as text, and records in a FeedFetchReport what happened at
// each stage so that a feed that will not load can be explained to the
// user. Whatever the server answers (an error page too) is returned; the
// callers judge the content. Blocks the calling thread until the answer is
// in or a stage fails (every wait bounded by HttpGet); any thread.
#pragma once

#include <string>

#include "online/feeds/fetch_report.h"

using feeds::FeedFetchReport;

// The body of an http:// or https:// URL (scheme ignoring case, any port),
// "" on any failure. The report, when given, gets the stages' results; it is
// only added to, never reset.
std::wstring FetchUrlWithReport(const std::wstring& url, FeedFetchReport* report);

// The same with a user name and password for the server's authentication,
// for one fetch. Both empty: exactly FetchUrlWithReport. Credentials go only
// where CredentialsAllowedFor says so; elsewhere nothing is sent and the
// report says why.
std::wstring FetchUrlWithCredentials(const std::wstring& url, const std::wstring& userName,
                                     const std::wstring& password, FeedFetchReport* report);

// True for an https:// URL, and for http:// to this computer's own loopback
// address (127.x.x.x, localhost, [::1]), whose traffic never leaves the
// machine; a password must never cross a network in the clear.
bool CredentialsAllowedFor(const std::wstring& url);

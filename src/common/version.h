// The version both programs and their reports give.
#pragma once

// A string literal, so that it joins the texts it stands in ("LOGTALY v" LOGTALY_VERSION).
#define LOGTALY_VERSION "1.4"

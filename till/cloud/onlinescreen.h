// Settings of the sale screen's cloud link that tests shorten, and the call point of the daily
// information window. The handlers themselves are members of TmainForm (onlinescreen.cpp).
#pragma once

#include "common/pushclient.h"
#include "till/cloud/batchupload.h"

#include <functional>

namespace tl::till {

class TmainForm;

namespace online {

// Timings of the push channel and the batch sizes the next going online uses.
push::Timings pushTimings();
void setPushTimings(const push::Timings& timings);
BatchOptions batchOptions();
void setBatchOptions(const BatchOptions& options);
// Interval of the ranking's repetition (30 minutes).
int rankIntervalMs();
void setRankIntervalMs(int ms);

// The daily information window, shown by Timer3 when the sale list and the goods input are both
// empty; the statistics area sets it. Nothing is shown while none is set.
using DailyInfoCall = std::function<void(TmainForm&)>;
void setDailyInfoCall(DailyInfoCall call);

// Batches started and ended by sale screens (tests wait for them).
int batchesRunning();

}  // namespace online
}  // namespace tl::till

// The sale screen's side of the pole display: its payable, cash and change fields.
#pragma once

namespace tl::till {
class TmainForm;
}

namespace tl::till::display {

// Each change of the payable field's text shows it with the "total" lamp, of the cash field's
// with the "received" lamp; a change above 0 shows with the "change" lamp, a negative one is set
// to "0" and shows nothing.
void attachSaleScreen(TmainForm& form);

}  // namespace tl::till::display

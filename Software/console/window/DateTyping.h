#pragma once
// Typing a whole date or time over a picker's selected text. The toolkit's picker refuses a key
// typed over its whole text (a lone "2" is no time), so select-all and "23:59" would leave the
// hours as they were; here such a key starts at the first field instead, which the picker then
// fills and leaves at each separator typed, as it does when the operator edits a field by hand.

class QDateTimeEdit;

namespace DateTyping {
// Lets the picker take a date or time typed over its whole text. The picker owns what this adds.
void TypeOverWholeText(QDateTimeEdit *picker);
} // namespace DateTyping

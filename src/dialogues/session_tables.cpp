// The table editor on a table of the numerical session until it reads.
#include "dialogues/session_tables.h"

#include <cctype>
#include <string>

#include "terminal/dialogs.h"

namespace {

// Letters and digits only: a column title without its blanks and "<", ">"
// marks, a field name without its punctuation ("Min. bound").
std::string bare(const std::string& text)
{
    std::string letters;
    for (char c : text)
        if (std::isalnum(static_cast<unsigned char>(c))) letters += c;
    return letters;
}

}  // namespace

int field_named(const Table& table, const std::string& message)
{
    const std::string words = bare(message);
    int field = 1;
    for (std::size_t start = 0, bar; (bar = table.header.find('|', start)) != std::string::npos; start = bar + 1) {
        const std::string title = bare(table.header.substr(start, bar - start));
        if (!title.empty() && words.find(title) != std::string::npos) return field;
        ++field;
    }
    return 1;
}

void edit_session_table(Table& table, const char* help, SessionTableReader read, EditorStart start)
{
    for (;;) {
        edittab(1, 4, table, start, help, false);
        const std::optional<TableRowError> error = read();
        if (!error) return;
        message_box(2, 10, error->message);
        start = {error->row, field_named(table, error->message), error->message};
    }
}


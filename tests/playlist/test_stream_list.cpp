// The stream list reader fed piece by piece against the same reader given the whole body at once.
#include <unistd.h>

#include <QFile>
#include <QTest>

#include "finish_within.h"
#include "playlist/json_rules.h"
#include "playlist/stream_list_reader.h"

namespace sl = velto::stream_list;

namespace {

// Both readers get these same three key names, so a difference between their results cannot come
// from the set-up. The key "name" is not among them, yet the expected entries further down show it
// being read.
const sl::Keys keys{"stream_icon", "added", "stream_id"};

// Present text is quoted and absent text is a bare dash, so an empty value ('') and a missing one
// (-) stay apart in a comparison. The explicit size keeps text going past an embedded NUL, and the
// resulting QString owns its characters, so it outlives the buffer the view points into.
QString view(const std::optional<std::string_view>& v) {
    return v ? QStringLiteral("'%1'").arg(QString::fromUtf8(v->data(), static_cast<qsizetype>(v->size())))
             : QStringLiteral("-");
}

// Everything a reading gives: each entry's fields in order, then the outcome.
QStringList describe(const sl::Outcome& outcome, const QStringList& entries) {
    QStringList out = entries;
    // These two lines come last, in this order: same_as_whole_body looks for the valid line at
    // size() - 2, and the repeated-key test spells both out. The booleans print as 1 or 0, so a
    // good list that nothing stopped ends in "valid=1 error=" and "array=1 stop=- at 0".
    out << QStringLiteral("valid=%1 error=%2").arg(outcome.valid_json).arg(outcome.json_error)
        << QStringLiteral("array=%1 stop=%2 at %3")
               .arg(outcome.was_array)
               .arg(outcome.stop.value_or(QStringLiteral("-")))
               .arg(outcome.stop_index);
    return out;
}

// The returned function holds a reference to the list, so the list must outlive the reader that
// calls it. Each entry is turned into text during the call, while its views still point at valid
// bytes. The # after an id marks a JSON number: 6 gives id='6'#, while "6" gives id='6'.
sl::EntryFn collector(QStringList& entries) {
    return [&entries](const sl::Entry& e) {
        entries << QStringLiteral("name=%1 logo=%2 cat=%3 id=%4%5 ext=%6 added=%7")
                       .arg(view(e.name), view(e.logo), view(e.category), view(e.stream_id),
                            e.stream_id_is_number ? QStringLiteral("#") : QString(), view(e.extension))
                       .arg(e.added);
    };
}

// The body is taken by value so that the reader works on a buffer of its own and the caller can go
// on to cut the same bytes into pieces. The 64 bytes reserved past the end match what pieces()
// gives each piece, and do not change size().
QStringList whole(QByteArray body) {
    QStringList entries;
    body.reserve(body.size() + 64);
    const sl::Outcome outcome = sl::read(body, keys, collector(entries));
    return describe(outcome, entries);
}

// `cuts` are the offsets where a new piece starts. Each piece has its own buffer with spare room after it,
// as the HTTP helper hands them over, and is scribbled over once the reader is done with it.
QStringList pieces(const QByteArray& body, QList<qsizetype> cuts) {
    // Declared before the reader, so it is destroyed after it; the collector inside the reader
    // refers to this list.
    QStringList entries;
    sl::IncrementalReader reader(keys, collector(entries));
    // With both ends added, each neighbouring pair of offsets is one piece: a cut at 3 in a body
    // of 10 bytes becomes 0, 3, 10 and gives the pieces 0-3 and 3-10. Without cuts the whole body
    // is one piece, and an empty body is one empty piece. The cuts must be ascending and lie
    // inside the body.
    cuts.prepend(0);
    cuts.append(body.size());
    for (qsizetype i = 0; i + 1 < cuts.size(); ++i) {
        // A mid() over the full range may share the body's bytes. The non-const calls below detach
        // the piece first, so overwriting it never reaches the body.
        QByteArray piece = body.mid(cuts[i], cuts[i + 1] - cuts[i]);
        piece.reserve(piece.size() + 64);
        reader.feed(piece.data(), piece.size());
        // A view the reader kept into this piece would now read as # and make the comparison with
        // the whole-body result fail.
        piece.fill('#');
    }
    // The list is passed by reference, so entries that finish() still hands to the collector are
    // in it by the time describe copies it.
    return describe(reader.finish(), entries);
}

// Lets the JSON below be written without escaped double quotes: {'a':1} becomes {"a":1}. Every
// apostrophe is replaced, so a body made here cannot contain one. The text also ends at the first
// NUL, which is why the rows with a NUL build a QByteArray with an explicit length instead.
QByteArray js(const char* text) { return QByteArray(text).replace('\'', '"'); }

// Empty lists inside one another, correctly closed: nested(2) is [[]]. A bracket or key put around
// the result adds its own level.
QByteArray nested(int levels) { return QByteArray(levels, '[') + QByteArray(levels, ']'); }

}  // namespace

// Qt Test runs each private slot as a test, and a slot with a matching _data function once for
// every row that function adds. Most checks describe a reading as a list of strings and compare it
// with the whole-body reading or with lines written out by hand; the long-body and dropped-reader
// tests look at the reader directly.
class TestStreamList : public QObject {
    Q_OBJECT

private slots:
    void same_as_whole_body_data() {
        QTest::addColumn<QByteArray>("body");
        // Comparing the two readers alone would miss a mistake they share, so each row also states
        // whether the body is valid JSON. The error text and position are not listed here; they
        // are only compared between the two readings.
        QTest::addColumn<bool>("valid");
        // The brackets inside the first name are text and must not count as structure, and the
        // escaped quotes around One must not end the string. The "added" inside "info" belongs to
        // a nested object, so its 'x' must not be judged as the entry's own value.
        const QByteArray entries = js(
            "[ {'name':'Caf\\u00e9 \\\"One\\\" \\\\ "
            "[{]}','stream_id':1,'category_id':'7','stream_icon':'http://i/1.png',"
            "'added':'1700000000'} ,\n{'stream_id':'2','category_id':8,'container_extension':'ts','stream_icon':null,"
            "'added':null,'info':{'a':[1,{'b':'}'}],'added':'x'}},\t{'name':'Lost','stream_id':3,'added':12.9e0},"
            "{'name':'\xc3\xa9t\xc3\xa9 \xff raw','stream_id':-4,'added':' -5 ','x':[true,false,null,-1.5E+3]},"
            "{'name':'\\ud83d\\ude00','added':[]} ]  \r\n");
        QTest::newRow("entries with escapes, nesting and spaces") << entries << true;
        QTest::newRow("empty list") << QByteArray(" [ ] ") << true;
        QTest::newRow("entries that are not objects") << js("[{'name':'A'},1,'x',true,null,[],{'name':'B'}]") << true;
        // Still valid: a value that stops the list is reported separately from broken JSON.
        QTest::newRow("calendar date as added")
            << js("[{'name':'A'},{'name':'C','added':'2024-01-01'},{'name':'B'}]") << true;
        QTest::newRow("added as a non-empty object") << js("[{'name':'A','added':{'x':1}},{'name':'B'}]") << true;
        QTest::newRow("object root") << js("{'a':[{'name':'A'}],'b':{'name':'B'}}") << true;
        QTest::newRow("scalar root") << QByteArray("  42 ") << true;
        QTest::newRow("object root after spaces and line breaks")
            << js(" \r\n\t {'a':[1,{'b':'\\u00e9 \\ud83d\\ude00'}],'c':-1.5e3,'d':null} ") << true;
        // The object counts as a level, so 63 lists inside it make 64. The row further down with
        // nested(64) makes 65 and must fail. Both numbers are written out while the list rows use
        // max_depth, so they need changing by hand if the limit moves.
        QTest::newRow("object root nested to the limit") << QByteArray("{\"a\":" + nested(63) + "}") << true;
        QTest::newRow("nesting at the limit") << QByteArray("[" + nested(velto::json::max_depth - 1) + "]") << true;

        QTest::newRow("cut inside an entry") << js("[{'name':'A'},{'na") << false;
        QTest::newRow("cut inside an escape") << js("[{'name':'A'},{'name':'a\\") << false;
        QTest::newRow("cut after a comma") << js("[{'name':'A'},") << false;
        QTest::newRow("cut inside a number") << js("[{'name':'A','added':12") << false;
        QTest::newRow("cut after a number entry") << QByteArray("[12") << false;
        QTest::newRow("cut after the opening bracket") << QByteArray("[") << false;
        QTest::newRow("missing comma") << js("[{'name':'A'} {'name':'B'}]") << false;
        QTest::newRow("trailing comma") << js("[{'name':'A'},]") << false;
        QTest::newRow("number glued to a word") << QByteArray("[1x]") << false;
        QTest::newRow("broken literal") << QByteArray("[tru]") << false;
        QTest::newRow("lone minus") << QByteArray("[-]") << false;
        QTest::newRow("mismatched brackets") << QByteArray("[{]}") << false;
        QTest::newRow("garbage after the list") << js("[{'name':'A'}] x") << false;
        QTest::newRow("second list after the list") << QByteArray("[][]") << false;
        // The length is given because the literal would otherwise end at the NUL: four bytes of
        // list, the NUL, then four more make 9. Text after a NUL must not be silently dropped and
        // the first list accepted.
        QTest::newRow("NUL after the list") << QByteArray("[{}]\0[{}]", 9) << false;
        QTest::newRow("NUL between entries") << QByteArray("[{},\0{}]", 8) << false;
        QTest::newRow("NUL inside a name") << QByteArray("[{\"name\":\"a\0b\"}]", 16) << false;
        QTest::newRow("bad escape") << js("[{'name':'\\x'}]") << false;
        QTest::newRow("raw control character in a name") << QByteArray("[{\"name\":\"a\tb\"}]") << false;
        // Far enough into a string to be past any vector scan's unaligned start.
        for (const char control : {'\x1a', '\x1f'}) {
            QTest::addRow("raw control character %d late in a long name", control)
                << QByteArray("[{\"e\":null},{\"name\":\"GR| Polaris Sports and Weather " + QByteArray(1, control) +
                              "HD\",\"stream_id\":6}]")
                << false;
        }
        QTest::newRow("empty body") << QByteArray() << false;
        QTest::newRow("only spaces") << QByteArray(" \n\t ") << false;
        // These three bytes are the UTF-8 byte order mark; the reader is expected to refuse it,
        // not skip it.
        QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf[]") << false;
        QTest::newRow("plain text") << QByteArray("Service temporarily unavailable; please try again later. {not json")
                                    << false;
        QTest::newRow("html page") << QByteArray("<!DOCTYPE html>\n<html><body>blocked</body></html>\n") << false;
        // Where a body stops being JSON counts the spaces before its root, whichever pieces they came in.
        QTest::newRow("spaces before a word") << QByteArray("  x") << false;
        QTest::newRow("line break before an html page") << QByteArray("\n<html>") << false;
        QTest::newRow("object root, then garbage") << js("  {'a':1} x") << false;
        QTest::newRow("NUL after an object root") << QByteArray(" {}\0x", 5) << false;
        QTest::newRow("NUL before a root") << QByteArray("  \0[]", 5) << false;
        QTest::newRow("object root cut inside a text") << js(" {'a':'bc") << false;
        QTest::newRow("object root with a bad escape") << js("{'a':'b\\x'}") << false;
        QTest::newRow("object root without a colon") << js("{'a' 1}") << false;
        // The number is well formed, but the largest double is about 1.8e308, so it has no finite
        // value.
        QTest::newRow("number root beyond any double") << QByteArray("  1e400") << false;
        QTest::newRow("object root nested past the limit") << QByteArray("{\"a\":" + nested(64) + "}") << false;
        QTest::newRow("nesting past the limit") << QByteArray("[" + nested(velto::json::max_depth) + "]") << false;
        QTest::newRow("deep nesting in a field") << QByteArray("[{\"info\":" + nested(200) + "}]") << false;
        // The name mixes a lone byte, a three-byte sequence missing its end, a proper four-byte
        // character and an encoded surrogate; the second name ends in a lead byte right before the
        // quote. None of this makes the JSON invalid, and the cuts in the test also fall inside
        // the good character.
        QTest::newRow("bytes that are not UTF-8")
            << QByteArray("[{\"name\":\"caf\xe9 \xe2\x82 \xf0\x9f\x98\x80 \xed\xa0\x80\"},{\"name\":\"\xc3\"}]")
            << true;
        QTest::newRow("body ends inside a UTF-8 sequence") << QByteArray("[{\"name\":\"\xe2\x82") << false;
        QTest::newRow("null and empty-list entries") << js("[null,{'name':'A'},[],[1],{'name':'B'}]") << true;
        // The entry that stops the list does not end the check of the body: the unclosed object
        // after it still has to make the result invalid.
        QTest::newRow("bad entry, then a broken body") << js("[{'name':'A'},{'added':'x'},{'name':'B'},{") << false;

        // Entries of plain fields are read in one pass; anything else in them is left to the full reading,
        // which must then give the same entries, or the same error, as if nothing had been tried first.
        QTest::newRow("escapes in every kind of field")
            << js("[{'name':'a\\/b\\n\\u00e9\\u20ac\\\\','stream_icon':'http:\\/\\/i\\/1.png',"
                  "'category_id':'\\u0037','stream_id':'\\u0031\\t','container_extension':'m\\u0070\\u0034',"
                  "'added':'\\u0031\\u0032','plot':'\\\"\\b\\f\\r'},{'name':'\\u0000x','added':'\\t7\\n'}]")
            << true;
        QTest::newRow("repeated, null, true and false fields")
            << js("[{'name':'A','name':null,'stream_id':1,'stream_id':'1','category_id':true,'stream_icon':false,"
                  "'added':true},{'added':5,'added':null},{'added':false,'name':'B','name':'C'},{}]")
            << true;
        // The integers go up to 19 digits that still fit a signed 64-bit value, then to 20 digits
        // that do not, and 1E300 fits only a double. All are valid JSON numbers.
        QTest::newRow("numbers of every form")
            << js("[{'stream_id':-0,'added':0.5,'category_id':12.0},{'stream_id':123456789012345678,'added':-7.9},"
                  "{'stream_id':1234567890123456789,'added':99999999999999999999},{'stream_id':1e5,'added':-1.5E+3},"
                  "{'stream_id':0.000001,'added':1E300}]")
            << true;
        QTest::newRow("lists and objects as field values")
            << js("[{'added':[],'x':[1,'a',{'b':[null,true]},[]]},{'added':{}},{'added':[0]},{'name':'A'},"
                  "{'name':{'a':{'b':{'c':{'d':{'e':{'f':{'g':{'h':{'i':1}}}}}}}}}},{'name':'B'}]")
            << true;
        QTest::newRow("spaces everywhere and an escaped key")
            << js("[ {\n 'name' :\t'A' , \r'na\\u006de' : 'B' ,'stream_id'  :  3 } ,{ } ]") << true;
        QTest::newRow("surrogate pairs and escaped slashes")
            << js("[{'name':'\\ud83d\\ude00 \\/'},{'name':'x'}]") << true;
        QTest::newRow("bad entry, then entries the full reading takes")
            << js("[{'added':'x','v':1e5,'name':'\\ud83d\\ude00'},{'name':'B','w':[[[[[[[[[[1]]]]]]]]]]}]") << true;
        // The keys of one entry are looked for first where the entry before had them; a key that differs
        // from that one however slightly is still read for what it is.
        QTest::newRow("keys that differ from the entry before's at the same place")
            << js("[{'name':'A','stream_id':1,'stream_icon':'http://i/a.png','category_id':'1','added':'5',"
                  "'container_extension':'mp4','a_key_longer_than_thirty_two_bytes_x':'z'},"
                  "{'nam':'B','stream_id2':2,'stream_icoN':'http://i/b.png','category_id':'2','added':'6',"
                  "'container_extension':'mkv','a_key_longer_than_thirty_two_bytes_x':'z'},"
                  "{'name':'C','stream_id':3,'stream_icon':'http://i/c.png','category_id':'3','addeD':'x',"
                  "'container_extension':'ts','a_key_longer_than_thirty_two_bytes_y':'z'},"
                  "{'na\\u006de':'D','stream_id' :4,'stream_icon':'http://i/d.png','category_id':'4','added':'8',"
                  "'container_extension':'avi','a_key_longer_than_thirty_two_bytes_x':'z'},"
                  "{'stream_id':5,'name':'E','category_id':'5','stream_icon':'http://i/e.png','added':'9',"
                  "'container_extension':'mp4','a_key_longer_than_thirty_two_bytes_x':'z'},"
                  "{'name':'F','stream_id':6,'stream_icon':'http://i/f.png','category_id':'6','added':'10',"
                  "'container_extension':'mp4','a_key_longer_than_thirty_two_bytes_x':'z'}]")
            << true;
        // A high surrogate must be followed by a low one, so this escape alone names no character.
        QTest::newRow("lone surrogate escape") << js("[{'name':'A'},{'name':'\\ud800'}]") << false;
        QTest::newRow("leading zero") << js("[{'name':'A'},{'added':01}]") << false;
        QTest::newRow("number without digits after the point") << js("[{'added':1.}]") << false;
        QTest::newRow("number that starts with a point") << js("[{'added':.5}]") << false;
        QTest::newRow("number with a plus sign") << js("[{'added':+5}]") << false;
        QTest::newRow("field without a value") << js("[{'name':'A'},{'name':}]") << false;
        QTest::newRow("field without a colon") << js("[{'name' 'A'}]") << false;
        QTest::newRow("comma before the closing brace") << js("[{'name':'A',}]") << false;
        QTest::newRow("comma before a nested closing bracket") << js("[{'x':[1,]}]") << false;
        QTest::newRow("object with a key and no value in a field") << js("[{'x':{'b'}}]") << false;
        QTest::newRow("unquoted key") << js("[{name:'A'}]") << false;
        QTest::newRow("broken literal in a field") << js("[{'name':nul}]") << false;
        QTest::newRow("literal glued to a word in a field") << js("[{'name':truex}]") << false;
        QTest::newRow("raw control character in an unused field") << QByteArray("[{\"plot\":\"a\nb\"}]") << false;
        // The broken escape is in a key the collector never shows; fields nobody uses must still
        // be checked.
        QTest::newRow("bad escape in an unused field") << js("[{'name':'A','plot':'\\q'}]") << false;
        QTest::newRow("short unicode escape") << js("[{'name':'\\u12'}]") << false;
        QTest::newRow("bad entry, then a broken entry") << js("[{'added':'x','v':1e5,'name':'\\ud800'}]") << false;
    }

    // Every way of cutting the body into two pieces, single bytes, and pieces of seven.
    void same_as_whole_body() {
        QFETCH(QByteArray, body);
        QFETCH(bool, valid);
        const QStringList expected = whole(body);
        // The valid line is the second from the end whatever the number of entries. Checking it
        // first means the piecewise readings are compared only with a result that is right about
        // validity.
        QVERIFY2(expected.at(expected.size() - 2).startsWith(QStringLiteral("valid=%1").arg(valid)),
                 qPrintable(expected.join('\n')));
        QCOMPARE(pieces(body, {}), expected);
        // Each cut reads the whole body again, so the work grows with the square of the body's
        // length; keep the rows short. Bodies of zero or one byte have no inner cut and skip the
        // loop.
        for (qsizetype cut = 1; cut < body.size(); ++cut) {
            const QStringList got = pieces(body, {cut});
            // Compared by hand, not with QCOMPARE, so that a failure names the offset of the cut.
            if (got != expected) {
                QFAIL(qPrintable(QStringLiteral("split at %1:\n%2\nexpected:\n%3")
                                     .arg(cut)
                                     .arg(got.join('\n'), expected.join('\n'))));
            }
        }
        // For a body of 15 bytes the sevenths are 7 and 14, giving pieces of 7, 7 and 1 bytes.
        QList<qsizetype> every_byte, every_seventh;
        for (qsizetype at = 1; at < body.size(); ++at) {
            every_byte << at;
            if (at % 7 == 0) every_seventh << at;
        }
        QCOMPARE(pieces(body, every_byte), expected);
        QCOMPARE(pieces(body, every_seventh), expected);
    }

    // A key an entry repeats counts as its last occurrence says, as in every other answer: null (absent) undoes
    // an earlier value, and only the last `added` is judged. The same in the whole body, in pieces, and for an
    // entry the one-pass reading leaves to the full one (an exponent in it).
    void repeated_keys_count_as_their_last_occurrence_data() {
        QTest::addColumn<QByteArray>("fields");  // of the first entry
        QTest::addColumn<QString>("entry");      // what it makes; empty when it stops the list
        QTest::addColumn<QString>("stop");       // why it stops the list; empty when it does not
        // The tail of an entry line in which nothing but the name may be set. It has to match the
        // collector's format character for character. Bare literals streamed into a row are stored
        // as QString, which fits the last two columns.
        const QString none = QStringLiteral("logo=- cat=- id=- ext=- added=0");
        QTest::newRow("name, then null") << js("'name':'A','name':null") << "name=- " + none << "";
        QTest::newRow("null, then a name") << js("'name':null,'name':'B'") << "name='B' " + none << "";
        QTest::newRow("name, then a list") << js("'name':'A','name':[1]") << "name=- " + none << "";
        QTest::newRow("every text field, then null")
            << js("'stream_icon':'i','category_id':7,'container_extension':'ts','stream_id':5,'stream_icon':null,"
                  "'category_id':null,'container_extension':null,'stream_id':null")
            << "name=- " + none << "";
        QTest::newRow("stream id, then true") << js("'stream_id':'5','stream_id':true") << "name=- " + none << "";
        // The number mark must follow the last occurrence too: the id is 6 with a #, though the
        // first value was text.
        QTest::newRow("stream id as a text, then as a number")
            << js("'stream_id':'5','stream_id':6") << "name=- logo=- cat=- id='6'# ext=- added=0"
            << "";
        // The date alone would stop the list, but the later '17' replaces it before it is judged,
        // so the entry is made with added=17.
        QTest::newRow("calendar date, then a whole number")
            << js("'added':'2024-01-01','name':'A','added':'17'") << "name='A' logo=- cat=- id=- ext=- added=17"
            << "";
        QTest::newRow("calendar date, then null") << js("'added':'2024-01-01','added':null") << "name=- " + none << "";
        QTest::newRow("object, then an empty list") << js("'added':{'a':1},'added':[]") << "name=- " + none << "";
        QTest::newRow("whole number, then a calendar date") << js("'added':5,'added':'2024-01-01'") << ""
                                                            << "invalid literal for a whole number: '2024-01-01'";
        // The message must quote y, the last value, and not the first bad one found.
        QTest::newRow("two bad values") << js("'added':'x','added':'y'") << ""
                                        << "invalid literal for a whole number: 'y'";
        QTest::newRow("bad value, then other keys") << js("'added':'x','name':'A'") << ""
                                                    << "invalid literal for a whole number: 'x'";
    }
    void repeated_keys_count_as_their_last_occurrence() {
        QFETCH(QByteArray, fields);
        QFETCH(QString, entry);
        QFETCH(QString, stop);
        QStringList expected;
        // When the first entry is good, the one after it must arrive as well. When it stops the
        // list, neither is made, so only the two outcome lines remain, with the stop at index 0.
        if (!entry.isEmpty()) expected << entry << QStringLiteral("name='Next' logo=- cat=- id=- ext=- added=0");
        expected << QStringLiteral("valid=%1 error=").arg(true)
                 << QStringLiteral("array=1 stop=%1 at 0").arg(stop.isEmpty() ? QStringLiteral("-") : stop);
        // The second round adds a field with an exponent, which sends the entry to the full
        // reading. The expected lines stay the same because the collector does not print "v".
        for (const QByteArray& more : {QByteArray(), QByteArray(",\"v\":1e5")}) {
            const QByteArray body = "[{" + fields + more + "},{\"name\":\"Next\"}]";
            QCOMPARE(whole(body), expected);
            QCOMPARE(pieces(body, {}), expected);
            QCOMPARE(pieces(body, {body.size() / 2}), expected);
        }
    }

    // A root that is not a list is checked as it arrives and not kept: a long error page or a long text in
    // an object leaves the reader's memory as it was, and the outcome is the one the whole body gives.
    void a_long_body_that_is_no_list_is_not_kept_data() {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<char>("filler");
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<QString>("error");  // %1: the body's size
        // The leading space is byte 0, so the first wrong byte, <, is at 1 however long the page
        // grows.
        QTest::newRow("html page") << QByteArray(" <html><body>") << 'x' << QByteArray("</body></html>")
                                   << "Invalid value. (at byte 1)";
        QTest::newRow("text in an object") << QByteArray("{\"a\":\"") << 'a' << QByteArray("\"}") << "";
        // With no tail the string is never closed, so the error is placed at the end of the body:
        // 6 bytes of head and 256 pieces of 1048576 make 268435462.
        QTest::newRow("text in an object, cut off") << QByteArray("{\"a\":\"") << 'a' << QByteArray()
                                                    << "Missing a closing quotation mark in string. (at byte %1)";
    }
    void a_long_body_that_is_no_list_is_not_kept() {
        QFETCH(QByteArray, head);
        QFETCH(char, filler);
        QFETCH(QByteArray, tail);
        QFETCH(QString, error);
        constexpr qsizetype piece_size = qsizetype(1) << 20;
        constexpr int filler_pieces = 256;
        // The second field of Linux's statm is the number of resident pages; with pages of 4096
        // bytes, 1000 of them are 4000 kB. If the file cannot be opened the result is -1, and the
        // check on "before" at the end fails the test instead of letting it pass unmeasured.
        const auto resident_kb = [] {
            QFile statm(QStringLiteral("/proc/self/statm"));
            if (!statm.open(QIODevice::ReadOnly)) return qint64(-1);
            return statm.readAll().split(' ').value(1).toLongLong() * (sysconf(_SC_PAGESIZE) / 1024);
        };
        const qint64 before = resident_kb();
        QStringList entries;
        sl::IncrementalReader reader(keys, collector(entries));
        QByteArray piece = head;
        // Reserved once at full size so that the filler pieces reuse one buffer; the test's own
        // share of the growth stays near 1 MB.
        piece.reserve(piece_size + 64);
        reader.feed(piece.data(), piece.size());
        for (int i = 0; i < filler_pieces; ++i) {
            piece.fill(filler, piece_size);
            reader.feed(piece.data(), piece.size());
        }
        piece = tail;
        piece.reserve(piece.size() + 64);
        reader.feed(piece.data(), piece.size());
        // Taken before finish(), while the reader is still alive and waiting for more, so that
        // anything it had kept is counted.
        const qint64 grown = resident_kb() - before;
        const sl::Outcome outcome = reader.finish();
        const qint64 size = head.size() + filler_pieces * piece_size + tail.size();
        // The size is filled in only where the text has a place for it, since arg() on a string
        // without a marker prints a warning.
        QCOMPARE(outcome.json_error, error.contains(QLatin1String("%1")) ? error.arg(size) : error);
        QCOMPARE(outcome.valid_json, error.isEmpty());
        QVERIFY(!outcome.was_array && entries.isEmpty());
        // The filler is 256 MB, so a reader that kept the body would go far past the 64 MB allowed
        // here, which still leaves room for ordinary allocation noise.
        QVERIFY2(before > 0 && grown < 64 * 1024, qPrintable(QStringLiteral("%1 kB more").arg(grown)));
    }

    // A reader dropped in the middle of a root that is not a list (a load stopped part-way) ends its check
    // instead of waiting for the rest; one that is told early that the body is not JSON says so.
    void a_reader_dropped_part_way_through_a_root_that_is_no_list_ends() {
        // The readers live and die inside the function being timed, so a destructor that hangs
        // shows up as a missing result and not as a stuck test run.
        const auto dropped = velto::testing::finish_within(10000, [] {
            for (const QByteArray& start : {QByteArray(" {\"a\":[1,{\"b\":\"cd"), QByteArray("<html>")}) {
                // Declared before the piece, so the piece's buffer is already gone when the reader
                // is destroyed at the end of the round.
                sl::IncrementalReader reader(keys, [](const sl::Entry&) {});
                QByteArray piece = start;
                piece.reserve(piece.size() + 64);
                reader.feed(piece.data(), piece.size());
                // The object is merely unfinished and must not count as failed yet, while < can
                // start no JSON value and must be reported before finish() is called.
                if (reader.failed() != start.startsWith('<')) return false;
            }
            return true;
        });
        QVERIFY2(dropped.has_value(), "a dropped reader was still waiting after 10 s");
        QVERIFY(*dropped);
    }

    // Nesting far past the limit is refused without deep recursion, in one piece or many.
    void very_deep_nesting_is_refused() {
        // None of the 200001 brackets is closed, so the body is both too deep and cut off. The
        // check below requires the depth to be what gets reported.
        const QByteArray body = "[" + QByteArray(200000, '[');
        const QStringList expected = whole(body);
        QVERIFY(expected.join('\n').contains(velto::json::too_deep_text()));
        QCOMPARE(pieces(body, {}), expected);
        // The cuts make a piece of a single byte, from 3 to 4, and let the nesting pass 64 levels
        // inside the piece that ends at 70.
        QCOMPARE(pieces(body, {3, 4, 70, 1000}), expected);
    }

    // Only the unfinished entry is held between pieces: a long list fed in small pieces keeps reading
    // entries as they complete.
    void entries_arrive_while_the_body_does() {
        QByteArray body = "[";
        for (int i = 0; i < 2000; ++i) body += "{\"name\":\"N" + QByteArray::number(i) + "\",\"stream_id\":1},";
        // Drops the comma after the last entry, which would make the list invalid.
        body.chop(1);
        body += "]";
        QStringList entries;
        sl::IncrementalReader reader(keys, collector(entries));
        qsizetype fed = 0;
        while (fed < body.size()) {
            QByteArray piece = body.mid(fed, 100);
            piece.reserve(piece.size() + 64);
            reader.feed(piece.data(), piece.size());
            // May run past the end in the last round; mid() and left() both clip to the body. The
            // names contain no braces, so the number of } in the bytes fed so far is the number of
            // finished entries.
            fed += 100;
            // Every entry whose closing brace is in has been made.
            QCOMPARE(entries.size(), body.left(fed).count('}'));
        }
        const sl::Outcome outcome = reader.finish();
        QVERIFY(outcome.valid_json);
        // The same count as after the last piece: finish() must neither add an entry nor make one
        // twice.
        QCOMPARE(entries.size(), 2000);
        QVERIFY(entries.last().startsWith(QStringLiteral("name='N1999'")));
    }
};

// Supplies a main() with a QCoreApplication, so no display is needed. The moc output has to be
// included below because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestStreamList)
#include "test_stream_list.moc"

# Splits a Markdown file into its fenced code blocks, each with the doctest comment that
# stands right before its fence (blank lines between are allowed).
#   awk -v out=DIR -v label=README.md -v first=N -f extract.awk FILE
# Writes DIR/N.txt (the block's text) for N = first, first + 1, ... and prints one line per
# block: N <TAB> label:line <TAB> language <TAB> directive (empty when none). A comment that
# no block follows is printed with the language "-orphan-".
function flush_orphan() {
  if (pending != "") {
    printf "%d\t%s:%d\t-orphan-\t%s\n", n++, label, pending_line, pending
    pending = ""
  }
}
BEGIN { n = first; pending = ""; inblock = 0 }
{ sub(/\r$/, "") }
inblock {
  if ($0 ~ /^```[ \t]*$/) {
    inblock = 0
    close(file)
    printf "%d\t%s:%d\t%s\t%s\n", n++, label, start, lang, directive
  } else {
    print > file
  }
  next
}
/^<!--[ \t]*doctest:/ {
  flush_orphan()
  d = $0
  sub(/^<!--[ \t]*doctest:[ \t]*/, "", d)
  sub(/[ \t]*-->[ \t]*$/, "", d)
  pending = d
  pending_line = NR
  next
}
/^```/ {
  lang = $0
  sub(/^```[ \t]*/, "", lang)
  sub(/[ \t].*$/, "", lang)
  if (lang == "") lang = "-"
  directive = pending
  pending = ""
  start = NR + 1
  file = out "/" n ".txt"
  printf "" > file
  inblock = 1
  next
}
/^[ \t]*$/ { next }
{ flush_orphan() }
END {
  flush_orphan()
  if (inblock) printf "%d\t%s:%d\t-unclosed-\t%s\n", n++, label, start, directive
}

# Writes the page's service worker with the list of the page's files and a hash of all of them,
# so any change to the page makes a new worker and a new cache.
# In: PAGE_DIR (the built page), TEMPLATE (sw.js.in), FILES (the page's files, :-separated).
string(REPLACE ":" ";" FILES "${FILES}")
set(hashes "")
set(quoted "")
foreach(name IN LISTS FILES)
  file(SHA256 "${PAGE_DIR}/${name}" hash)
  string(APPEND hashes "${name} ${hash}\n")
  list(APPEND quoted "'${name}'")
endforeach()
string(SHA256 page_hash "${hashes}")
string(SUBSTRING "${page_hash}" 0 16 ZINTARA_PAGE_HASH)
list(JOIN quoted ", " ZINTARA_PAGE_FILES)
configure_file("${TEMPLATE}" "${PAGE_DIR}/sw.js" @ONLY)

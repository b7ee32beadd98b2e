# Writes the "Open-Source Licences" file: the heading text, then the licence
# text of each part as this machine's Debian packages and the shipped engines
# give it. Run at build time with -DHEAD=... -DOUTPUT=... -DENGINES=...
file(READ "${HEAD}" text)
set(debian_packages
  libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libqt6pdf6 libqt6svg6 libqt6webenginecore6
  libqt6webchannel6 libcmark-gfm0.29.0.gfm.6 libharfbuzz0b libicu72 libyaml-0-2 libssl3 libhunspell-1.7-0
  libfontconfig1 zlib1g libzstd1 libxml2 libarchive13 fonts-lmodern fonts-stix)
foreach(package IN LISTS debian_packages)
  set(copyright "/usr/share/doc/${package}/copyright")
  if(EXISTS "${copyright}")
    file(READ "${copyright}" licence)
    string(APPEND text "\n\n======================================================================\n${package}\n"
      "======================================================================\n\n${licence}")
  endif()
endforeach()
foreach(engine pyodide webr)
  foreach(name LICENSE LICENSE.md LICENSE.txt)
    if(EXISTS "${ENGINES}/${engine}/${name}")
      file(READ "${ENGINES}/${engine}/${name}" licence)
      string(APPEND text "\n\n======================================================================\n${engine}\n"
        "======================================================================\n\n${licence}")
      break()
    endif()
  endforeach()
endforeach()
# Written only when it changed, so that a rebuild does not touch it.
set(previous "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
endif()
if(NOT previous STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()

# The product's fixed names (version, maker, site, address) are kept once, in services/Global.h, where
# the about box and the tool take them from; the build reads them there too.
set(ZMB_GLOBAL_H ${CMAKE_CURRENT_LIST_DIR}/../services/Global.h)

# zmb_product_string(<var> <name>): the text of the string constant <name> in services/Global.h.
function(zmb_product_string var name)
  file(STRINGS ${ZMB_GLOBAL_H} line REGEX "constexpr const char\\* ${name} = \"" ENCODING UTF-8)
  if(NOT line MATCHES "\"([^\"]*)\"")
    message(FATAL_ERROR "services/Global.h has no string constant ${name}")
  endif()
  set(${var} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

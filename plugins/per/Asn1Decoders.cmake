# its_message_plugin(<proto> <name> <port> ENTRY <PDU type> PDUS <PDU types...>
#                    MODULES <.asn files...> CNF <.cnf>)
# Builds the message plug-in <proto> (protocol and short name <name>, default transport port
# <port>) in the calling folder: the one registration source of plugins/per/message_plugin.cc
# and the decoders, fields and subtrees that the host's asn2wrs compiles (unaligned PER) from
# the shared ITS-Container module and the folder's own modules and .cnf.
#
# The generated C source lives in the build tree only:
# build/plugins/<folder>/<proto>_decoders.c, with asn2wrs' own output in asn2wrs-<proto>/ beside
# it. PDUS lists every PDU type of the plug-in (their subtrees come first, in that order); ENTRY
# is the one its entry decodes. The .cnf may name it as @ENTRY_PDU@, so that two builds of the
# same modules differ only in their entry PDU.
set(ITS_PER_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "The shared PER pieces of the message plug-ins")
set(ITS_ASN2WRS /usr/share/pyshared/asn2wrs.py CACHE FILEPATH "The host's ASN.1 to dissector compiler")
set(ITS_ASN2WRS_PYTHON /usr/bin/python3 CACHE FILEPATH "Python with ply, to run asn2wrs")

function(its_asn1_decoders proto)
  # The data dictionary every message module imports from, and its .cnf that theirs include.
  set(shared_module ${ITS_PER_DIR}/ITS-Container.asn)
  set(shared_cnf ${ITS_PER_DIR}/ITS-Container.cnf)
  cmake_parse_arguments(A "" "ENTRY;CNF" "PDUS;MODULES" ${ARGN})
  set(gen_dir ${CMAKE_CURRENT_BINARY_DIR}/asn2wrs-${proto})
  file(MAKE_DIRECTORY ${gen_dir})

  string(REPLACE "-" "_" ENTRY_PDU_C ${A_ENTRY})
  set(PROTO ${proto})
  set(ENTRY_PDU ${A_ENTRY})
  configure_file(${ITS_PER_DIR}/message-template.c.in ${gen_dir}/packet-${proto}-template.c @ONLY)
  set(cnf ${gen_dir}/${proto}.cnf)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/${A_CNF} ${cnf} @ONLY)

  # asn2wrs compiles the modules as one only when it reads them from one folder (-D): they are
  # copied beside its output.
  set(module_paths ${shared_module})
  foreach(m ${A_MODULES})
    list(APPEND module_paths ${CMAKE_CURRENT_SOURCE_DIR}/${m})
  endforeach()
  set(module_names)
  foreach(m ${module_paths})
    get_filename_component(name ${m} NAME)
    configure_file(${m} ${gen_dir}/${name} COPYONLY)
    list(APPEND module_names ${name})
  endforeach()
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${proto}_decoders.c)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${ITS_ASN2WRS_PYTHON} ${ITS_ASN2WRS} -u -L -p ${proto} -c ${cnf}
            -I ${ITS_PER_DIR} -s ${gen_dir}/packet-${proto}-template -D ${gen_dir} -O ${gen_dir}
            ${module_names}
    COMMAND ${ITS_ASN2WRS_PYTHON} ${ITS_PER_DIR}/fixup_generated.py ${proto}
            ${gen_dir}/packet-${proto}.c ${output} ${A_PDUS}
    DEPENDS ${module_paths} ${CMAKE_CURRENT_SOURCE_DIR}/${A_CNF} ${shared_cnf}
            ${ITS_PER_DIR}/fixup_generated.py ${ITS_PER_DIR}/message-template.c.in
    WORKING_DIRECTORY ${gen_dir}
    COMMENT "Compiling the ASN.1 modules of ${proto}"
    VERBATIM)
  add_library(${proto}_asn1 OBJECT ${output})
  set_target_properties(${proto}_asn1 PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    C_VISIBILITY_PRESET hidden)
  target_include_directories(${proto}_asn1 PRIVATE ${PROJECT_SOURCE_DIR}/plugins)
  # The decoders show named bits through the message frame.
  target_link_libraries(${proto}_asn1 PUBLIC its_message_frame)
  target_compile_options(${proto}_asn1 PRIVATE ${ITS_WARNINGS})
endfunction()

function(its_message_plugin proto name port)
  its_asn1_decoders(${proto} ${ARGN})
  its_add_plugin(${proto} SOURCES ${ITS_PER_DIR}/message_plugin.cc LIBS ${proto}_asn1 its_message_frame its_exports)
  target_compile_definitions(${proto} PRIVATE
    ITS_MESSAGE_PROTO=${proto} ITS_MESSAGE_NAME="${name}" ITS_MESSAGE_PORT=${port})
endfunction()

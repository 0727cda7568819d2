# its_asn1_decoders(<proto> ENTRY <PDU type> PDUS <PDU types...> MODULES <.asn files...> CNF <.cnf>)
# Compiles the ASN.1 modules with the host's asn2wrs (unaligned PER) into the decoders, fields and
# subtrees of the message plug-in <proto>: the object library <proto>_asn1, whose generated C
# source lives in the build tree only. PDUS lists every PDU type of the plug-in (their subtrees
# come first, in that order); ENTRY is the one its entry decodes. The .cnf may name it as
# @ENTRY_PDU@, so that two builds of the same modules differ only in their entry PDU.
set(ITS_ASN1_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "ASN.1 sources of the message plug-ins")
set(ITS_ASN2WRS /usr/share/pyshared/asn2wrs.py CACHE FILEPATH "The host's ASN.1 to dissector compiler")
set(ITS_ASN2WRS_PYTHON /usr/bin/python3 CACHE FILEPATH "Python with ply, to run asn2wrs")

function(its_asn1_decoders proto)
  cmake_parse_arguments(A "" "ENTRY;CNF" "PDUS;MODULES" ${ARGN})
  set(gen_dir ${CMAKE_CURRENT_BINARY_DIR}/asn1-${proto})
  file(MAKE_DIRECTORY ${gen_dir})

  string(REPLACE "-" "_" ENTRY_PDU_C ${A_ENTRY})
  set(PROTO ${proto})
  set(ENTRY_PDU ${A_ENTRY})
  configure_file(${ITS_ASN1_DIR}/message-template.c.in ${gen_dir}/packet-${proto}-template.c @ONLY)
  set(cnf ${gen_dir}/${proto}.cnf)
  configure_file(${ITS_ASN1_DIR}/${A_CNF} ${cnf} @ONLY)

  set(module_paths)
  foreach(m ${A_MODULES})
    list(APPEND module_paths ${ITS_ASN1_DIR}/${m})
  endforeach()
  set(output ${gen_dir}/${proto}_decoders.c)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${ITS_ASN2WRS_PYTHON} ${ITS_ASN2WRS} -u -L -p ${proto} -c ${cnf}
            -I ${ITS_ASN1_DIR} -s ${gen_dir}/packet-${proto}-template -D ${ITS_ASN1_DIR} -O ${gen_dir}
            ${A_MODULES}
    COMMAND ${ITS_ASN2WRS_PYTHON} ${ITS_ASN1_DIR}/fixup_generated.py ${proto}
            ${gen_dir}/packet-${proto}.c ${output} ${A_PDUS}
    DEPENDS ${module_paths} ${cnf} ${ITS_ASN1_DIR}/ITS-Container.cnf
            ${ITS_ASN1_DIR}/fixup_generated.py ${gen_dir}/packet-${proto}-template.c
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

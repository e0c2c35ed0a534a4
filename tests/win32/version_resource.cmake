# The version resource test reads its own program's stamped version.
qp_stamp_version(winsim_version_resource_test VERSION 3.0.12.400)

# Unity builds (CMAKE_UNITY_BUILD=ON: the test command, the demo and the benchmarks turn it on) compile a
# target's sources several to a file, which more than halves the processor time of a fresh build. A source whose
# file-local names (anonymous namespace, static, namespace-scope constants) another source of its target also
# defines is compiled on its own: in one file the two would clash or, worse, one would quietly take the other's
# overload. scripts/unity_alone.py finds such sources; a clash it misses shows as a "redefinition" error.
set(VOR_UNITY_ALONE
  avwizard_tests:CLIENT/Libs/avwizard/tests/AvSetupWizardTest.cpp
  groupchat_core:CLIENT/Libs/groupchat/ClusterPackets.cpp
  groupchat_core:CLIENT/Libs/groupchat/MemberDetails.cpp
  groupchat_core:CLIENT/Libs/groupchat/window/ClusterChatSend.cpp
  groupchat_core:CLIENT/Libs/groupchat/window/ClusterChatShow.cpp
  groupchat_core:CLIENT/Libs/groupchat/window/ClusterMemberPanel.cpp
  groupchat_tests:CLIENT/Libs/groupchat/tests/ClusterManagerTest.cpp
  groupchat_tests:CLIENT/Libs/groupchat/tests/ClusterRepliesTest.cpp
  groupchat_tests:CLIENT/Libs/groupchat/tests/ClusterRequestsTest.cpp
  groupchat_tests:CLIENT/Libs/groupchat/tests/GroupServerTest.cpp
  groupchat_tests:CLIENT/Libs/groupchat/tests/dialogs/ClusterSysMsgDlgTest.cpp
  groupchat_tests:CLIENT/Libs/groupchat/tests/dialogs/CreateClusterDlgTest.cpp
  groupchat_tests:CLIENT/Libs/groupchat/tests/dialogs/FindClusterDlgTest.cpp
  groupchat_tests:CLIENT/Libs/groupchat/tests/dialogs/GroupDialogsServerTest.cpp
  groupchat_tests:CLIENT/Libs/groupchat/tests/dialogs/MembershipDialogsTest.cpp
  idlemon_tests:CLIENT/Libs/idlemon/tests/QtInputHookHostTest.cpp
  media_devices:CLIENT/Libs/media/AlsaMixer.cpp
  meeting:CLIENT/meeting/VideoMeetBroadcast.cpp
  meeting:CLIENT/meeting/VideoMeetBulletin.cpp
  meeting:CLIENT/meeting/VideoMeetControl.cpp
  meeting:CLIENT/meeting/VideoMeetDlg.cpp
  meeting:CLIENT/meeting/VideoMeetRequests.cpp
  meeting:CLIENT/meeting/VideoMeetText.cpp
  meeting:CLIENT/meeting/VideoMeetTiles.cpp
  meeting:CLIENT/meeting/VideoSubPage.cpp
  meeting_tests:CLIENT/meeting/tests/MeetVideoZoomDlgTest.cpp
  orb_base:CLIENT/orb_base/m2_cgi.cpp
  orb_base:CLIENT/orb_base/m2_pattern.cpp
  orb_base:CLIENT/orb_base/m2_tree.cpp
  orb_base:CLIENT/orb_base/orb_http_filter.cpp
  orb_base:CLIENT/orb_base/orb_http_server.cpp
  orb_base:CLIENT/orb_base/orb_proxy_http.cpp
  orb_base:CLIENT/orb_base/orb_sem.cpp
  orb_base:CLIENT/orb_base/orb_uri.cpp
  orb_base:CLIENT/orb_base/orb_uvs.cpp
  orb_base_tests:CLIENT/orb_base/tests/BoxTest.cpp
  orb_base_tests:CLIENT/orb_base/tests/ProxyTunnelTest.cpp
  orb_base_tests:CLIENT/orb_base/tests/TimerQueueTest.cpp
  orb_base_tests:CLIENT/orb_base/tests/UriTest.cpp
  peer_hub:CLIENT/peer/hub/CScreenShareChannel.cpp
  peer_hub_tests:CLIENT/peer/hub/tests/MixerLineTest.cpp
  peer_hub_tests:CLIENT/peer/hub/tests/QtScreenEngineTest.cpp
  peer_media_tests:CLIENT/peer/media/tests/PixelConvertTest.cpp
  peer_media_tests:CLIENT/peer/media/tests/VideoEngineTest.cpp
  peer_media_tests:CLIENT/peer/media/tests/VideoFrameHeaderTest.cpp
  peer_media_tests:CLIENT/peer/media/tests/XvidCodecTest.cpp
  peer_transport_tests:CLIENT/peer/transport/tests/PeerLinkDatagramTest.cpp
  peer_transport_tests:CLIENT/peer/transport/tests/PeerPingTest.cpp
  peer_transport_tests:CLIENT/peer/transport/tests/PeerUdpChannelTest.cpp
  personal_core:CLIENT/Libs/personal/faces/FaceManagerDlg.cpp
  personal_core:CLIENT/Libs/personal/windows/PersonalSettingsSheet.cpp
  picturectl_tests:CLIENT/Libs/picturectl/tests/AnimatorFaceTest.cpp
  plat_com_tests:CLIENT/platform/com/tests/ComObjectTest.cpp
  plat_module:CLIENT/platform/module/MediaModule.cpp
  plat_winmsg_tests:CLIENT/platform/winmsg/tests/WindowTableTest.cpp
  protocol:CLIENT/protocol/MessageFields.cpp
  protocol:CLIENT/protocol/PeerAddressChoice.cpp
  protocol:CLIENT/protocol/XteaBlocks.cpp
  protocol_tests:CLIENT/protocol/tests/ClientLoopbackTest.cpp
  protocol_tests:CLIENT/protocol/tests/HeldMessagesTest.cpp
  protocol_tests:CLIENT/protocol/tests/MeetingNoticesTest.cpp
  protocol_tests:CLIENT/protocol/tests/MessageRepliesTest.cpp
  protocol_tests:CLIENT/protocol/tests/NtFileBuildersTest.cpp
  protocol_tests:CLIENT/protocol/tests/ServerConnectionTest.cpp
  services_tests:CLIENT/services/tests/channels/WebSearchBarTest.cpp
  services_tests:CLIENT/services/tests/portrait/PortraitManagerTest.cpp
  services_tests:CLIENT/services/tests/replies/QuickReplyTest.cpp
  shell:CLIENT/shell/briefcase/BriefcaseRecords.cpp
  shell:CLIENT/shell/calls/CallPage.cpp
  shell:CLIENT/shell/calls/InviteDlg.cpp
  shell:CLIENT/shell/contacts/FriendController.cpp
  shell:CLIENT/shell/contacts/StatusMenu.cpp
  shell:CLIENT/shell/contacts/TreeMenuController.cpp
  shell:CLIENT/shell/discuss/DiscussDlg.cpp
  shell:CLIENT/shell/groupfiles/GroupFilePickPanel.cpp
  shell:CLIENT/shell/groupfiles/GroupFileRecvDlg.cpp
  shell:CLIENT/shell/groups/RecentContactsMenus.cpp
  shell:CLIENT/shell/mainwindow/MainChatMedia.cpp
  shell:CLIENT/shell/mainwindow/MainDlgLayout.cpp
  shell:CLIENT/shell/mainwindow/WaitingQueue.cpp
  shell:CLIENT/shell/media/CallDialDlg.cpp
  shell:CLIENT/shell/media/CallDialRules.cpp
  shell:CLIENT/shell/meeting/MeetRoomListDlg.cpp
  shell:CLIENT/shell/notices/NoticeRecordDlg.cpp
  shell:CLIENT/shell/notices/SystemNoticeDlg.cpp
  shell:CLIENT/shell/panels/AssistDlg.cpp
  shell:CLIENT/shell/panels/MainHeadPanel.cpp
  shell:CLIENT/shell/settings/ServerParameters.cpp
  shell:CLIENT/shell/sms/SmsRecvDlg.cpp
  shell:CLIENT/shell/tray/TrayController.cpp
  shell_tests:CLIENT/shell/tests/app/StartupTest.cpp
  shell_tests:CLIENT/shell/tests/briefcase/BriefcaseDlgTest.cpp
  shell_tests:CLIENT/shell/tests/briefcase/BriefcaseTransferTest.cpp
  shell_tests:CLIENT/shell/tests/calls/CallRecordTest.cpp
  shell_tests:CLIENT/shell/tests/contacts/ContactTreeHostTest.cpp
  shell_tests:CLIENT/shell/tests/contacts/ContactsServerTest.cpp
  shell_tests:CLIENT/shell/tests/details/UserInfoDlgTest.cpp
  shell_tests:CLIENT/shell/tests/details/UserWindowsServerTest.cpp
  shell_tests:CLIENT/shell/tests/discuss/DiscussionTest.cpp
  shell_tests:CLIENT/shell/tests/discuss/DiscussionThreeClientsTest.cpp
  shell_tests:CLIENT/shell/tests/groupfiles/GroupFilesThreeClientsTest.cpp
  shell_tests:CLIENT/shell/tests/groupfiles/MainDlgGroupFilesTest.cpp
  shell_tests:CLIENT/shell/tests/groups/ClusterListPanelTest.cpp
  shell_tests:CLIENT/shell/tests/groups/GroupTwoClientsTest.cpp
  shell_tests:CLIENT/shell/tests/groups/RecentContactsPanelTest.cpp
  shell_tests:CLIENT/shell/tests/links/ChatExchangeTwoClientsTest.cpp
  shell_tests:CLIENT/shell/tests/links/ChatFileNamesTwoClientsTest.cpp
  shell_tests:CLIENT/shell/tests/links/ChatFilesTwoClientsTest.cpp
  shell_tests:CLIENT/shell/tests/links/CommandLinkControllerTest.cpp
  shell_tests:CLIENT/shell/tests/links/MainDlgMediaRoutesTest.cpp
  shell_tests:CLIENT/shell/tests/links/MainDlgScreenCaptureTest.cpp
  shell_tests:CLIENT/shell/tests/links/MediaRelayOffersTest.cpp
  shell_tests:CLIENT/shell/tests/links/MediaRoutesTest.cpp
  shell_tests:CLIENT/shell/tests/links/PeerChannelServicesTest.cpp
  shell_tests:CLIENT/shell/tests/links/PeerEventControllerTest.cpp
  shell_tests:CLIENT/shell/tests/links/PeerPictureQueueTest.cpp
  shell_tests:CLIENT/shell/tests/links/PeerPicturesTwoClientsTest.cpp
  shell_tests:CLIENT/shell/tests/links/PeerTransfersTwoClientsTest.cpp
  shell_tests:CLIENT/shell/tests/mainwindow/ChatLoopbackTest.cpp
  shell_tests:CLIENT/shell/tests/mainwindow/ChatWindowNeighboursTest.cpp
  shell_tests:CLIENT/shell/tests/mainwindow/CommandLinksTest.cpp
  shell_tests:CLIENT/shell/tests/mainwindow/ConnectionKeeperTest.cpp
  shell_tests:CLIENT/shell/tests/mainwindow/EdgeDockTest.cpp
  shell_tests:CLIENT/shell/tests/mainwindow/FriendsMenusTest.cpp
  shell_tests:CLIENT/shell/tests/mainwindow/GroupBroadcastTest.cpp
  shell_tests:CLIENT/shell/tests/mainwindow/MainDlgContactsTest.cpp
  shell_tests:CLIENT/shell/tests/mainwindow/MainDlgMessagesTest.cpp
  shell_tests:CLIENT/shell/tests/mainwindow/MainDlgOpeningTest.cpp
  shell_tests:CLIENT/shell/tests/mainwindow/MainDlgSectionsTest.cpp
  shell_tests:CLIENT/shell/tests/mainwindow/TalkMediaTwoClientsTest.cpp
  shell_tests:CLIENT/shell/tests/mainwindow/TutoringTest.cpp
  shell_tests:CLIENT/shell/tests/mainwindow/TwoClientsTest.cpp
  shell_tests:CLIENT/shell/tests/mainwindow/WaitingQueueTest.cpp
  shell_tests:CLIENT/shell/tests/media/AvWizardCommandTest.cpp
  shell_tests:CLIENT/shell/tests/media/CallDialDlgTest.cpp
  shell_tests:CLIENT/shell/tests/notices/HistoryExportTest.cpp
  shell_tests:CLIENT/shell/tests/notices/NoticeWindowsTest.cpp
  shell_tests:CLIENT/shell/tests/options/OptionsSheetTest.cpp
  shell_tests:CLIENT/shell/tests/settings/StoredListsTest.cpp
  shell_tests:CLIENT/shell/tests/sms/SmsRecordDlgTest.cpp
  shell_tests:CLIENT/shell/tests/tray/LaunchersTest.cpp
  shell_tests:CLIENT/shell/tests/weblinks/WebLinksServerTest.cpp
  uikit:CLIENT/uikit/MenuDrawing.cpp
  uikit:CLIENT/uikit/MenuXP.cpp
  uikit:CLIENT/uikit/TreeCtrlExDelegate.cpp
  uikit:CLIENT/uikit/lists/OwnerDrawListBox.cpp
  uikit:CLIENT/uikit/pictures/DibBitmap.cpp
  uikit_tests:CLIENT/uikit/tests/MainLeftTabBarTest.cpp
  uikit_tests:CLIENT/uikit/tests/MenuXPTest.cpp
  uikit_tests:CLIENT/uikit/tests/buttons/BitmapRgnButtonTest.cpp
  uikit_tests:CLIENT/uikit/tests/buttons/ButtonsGalleryTest.cpp
  uikit_tests:CLIENT/uikit/tests/buttons/IconTextButtonTest.cpp
  uikit_tests:CLIENT/uikit/tests/tabstrip/CustomTabCtrlTest.cpp
  uikit_tests:CLIENT/uikit/tests/tabstrip/CustomTabMouseTest.cpp
  updater_core:CLIENT/Libs/updater/download/CurlLibrary.cpp
  updater_core:CLIENT/Libs/updater/download/DownTask.cpp
  updater_tests:CLIENT/Libs/updater/tests/SessionCommandsTest.cpp
  updater_tests:CLIENT/Libs/updater/tests/ShareFilesTest.cpp
  updater_tests:CLIENT/Libs/updater/tests/UpdatePackageTest.cpp
  updater_tests:CLIENT/Libs/updater/tests/UtilitiesTest.cpp
  updater_tests:CLIENT/Libs/updater/tests/WebSourcesTest.cpp
  web_tests:CLIENT/services/web/tests/WebEngineSandboxTest.cpp
)
# The chat window's library and tests keep many file-local helpers under shared names: one source at a time.
set(VOR_UNITY_OFF_TARGETS chat chat_tests)

if(CMAKE_UNITY_BUILD)
  foreach(entry IN LISTS VOR_UNITY_ALONE)
    string(REPLACE ":" ";" parts "${entry}")
    list(GET parts 0 target)
    list(GET parts 1 source)
    if(TARGET ${target})
      set_source_files_properties("${PROJECT_SOURCE_DIR}/${source}" TARGET_DIRECTORY ${target}
                                  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
  foreach(target IN LISTS VOR_UNITY_OFF_TARGETS)
    if(TARGET ${target})
      set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
    endif()
  endforeach()
endif()

// Resource ids of the Internet Radio dialog and the station editor.
#pragma once

#define IDD_RADIO 4000
#define IDD_STATION 4001

#define IDC_RADIO_TABS 851
#define IDC_RADIO_FAVORITES 852
#define IDC_RADIO_ADD 853
#define IDC_RADIO_IMPORT 854
#define IDC_RADIO_QUERY 855
#define IDC_RADIO_SEARCH 856
#define IDC_RADIO_RESULTS 857
#define IDC_RADIO_ADD_RESULT 858
#define IDC_RADIO_SOURCE 859
#define IDC_RADIO_EXPORT 863
#define IDC_RADIO_COUNTRY 864
#define IDC_RADIO_COUNTRY_LABEL 865
#define IDC_RADIO_RESULTS_LABEL 866
// The two key hints and the labels of the source and the search field,
// shown with their tab.
#define IDC_RADIO_FAVORITES_HINT 4010
#define IDC_RADIO_SOURCE_LABEL 4011
#define IDC_RADIO_RESULTS_HINT 4012
#define IDC_RADIO_QUERY_LABEL 4013

#define IDC_STATION_NAME 861
#define IDC_STATION_URL 862

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Components

// "耗材/药品分析": the stock issued of a consumables data set beside what
// the charge data sets charged for it.
FunctionPage {
    id: page

    // The consumables table last chosen with the picker; a typed path is not sent.
    property string mtlPath: ""
    // The request that "提交" sends, always the current state of the page.
    property var args: ({
                            "dataMtl": page.mtlPath,
                            "dataFiles": chargeSection.paths
                        })

    iconName: "Beaker24Filled"
    pageTitle: "耗材/药品分析"

    DataPickSection {
        id: dataField
        onPicked: path => {
                      page.mtlPath = path
                      // Reports a data set that was not prepared; the list is not shown.
                      backend.get_rows(path)
                  }
    }

    FilesPickSection {
        id: chargeSection
        Layout.topMargin: 6
        heading: "收费数据"
        label: "门诊和住院收费数据"
        fileType: "parquet(*.parquet)"
        pickerName: "chargePicker"
        areaName: "chargeArea"
    }

    SubmitFooter {
        onSubmitted: backend.hpt_mtl(page.args)
    }
}
